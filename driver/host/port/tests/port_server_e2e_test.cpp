// The real port server with real clients of the seam in this process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "driver/host/port/tests/port_test_support.h"
#include "platform/filter_port.h"
#include "platform/host/portwire/port_path.h"
#include "platform/host/portwire/port_wire.h"
#include "platform/host/scm/local_socket.h"
#include "platform/host/seam/port_client.h"

namespace kyt::hostdrv::testing {
namespace {

using os::HResult;
using os::PortHandle;

// Each test gets a machine root of its own. The server is started by the test, not by SetUp, so
// that a handler can be installed before the server's thread may call it, and so that a test can
// look at a machine without a port.
class PortTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(machine_.created(), 0u); }
    void TearDown() override {
        // Handles go before the server. Results are ignored because a test may already have closed
        // some of them.
        for (PortHandle port : opened_) {
            ports_.Close(port);
        }
        server_.reset();
    }
    void Start() {
        server_ = CreatePort(PortSocketPath(machine_.root(), kPortName), callbacks_);
        ASSERT_NE(server_, nullptr) << std::strerror(errno);
    }
    HResult Connect(PortHandle& port, std::u16string_view name = kPortName) {
        const HResult result = ports_.Connect(name, 0, nullptr, 0, port);
        // Only handles that really opened are kept for TearDown; a refused connect leaves nothing
        // to close.
        if (result == os::kSOk) {
            opened_.push_back(port);
        }
        return result;
    }
    // The size of output is the capacity offered to the driver, so callers size the string first.
    // What they fill it with shows afterwards which bytes the send changed.
    HResult Send(PortHandle port, const std::string& input, std::string& output,
                 std::uint32_t& returned) {
        return ports_.Send(port, input.data(), static_cast<std::uint32_t>(input.size()),
                           output.data(), static_cast<std::uint32_t>(output.size()), returned);
    }

    os::host::TempMachine machine_;
    RecordingCallbacks callbacks_;
    std::unique_ptr<PortServer> server_;
    os::FilterPorts& ports_ = os::DefaultArea<os::FilterPorts>();
    std::vector<PortHandle> opened_;
};

TEST_F(PortTest, ExchangeCarriesTheBytesBothWays) {
    std::string seenInput;
    std::uint32_t seenLength = 0;
    bool outputWasZero = false;
    callbacks_.handler = [&](const void* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength, std::uint32_t* returned, bool* touched) {
        seenInput.assign(static_cast<const char*>(in), inLength);
        seenLength = outLength;
        const std::string zeros(outLength, '\0');
        // Checked before the handler writes: the server clears the buffer ahead of each message,
        // so no bytes of an earlier reply can leak into this one.
        outputWasZero = std::memcmp(out, zeros.data(), outLength) == 0;
        std::memcpy(out, "reply", 5);
        *returned = 5;
        *touched = true;
        return 0u;
    };
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    EXPECT_EQ(callbacks_.Connects(), 1);
    // Filled with 0xAA so that cleared bytes can be told from untouched ones: of the 32, 5 become
    // "reply" and 27 become zero.
    std::string output(32, '\xAA');
    std::uint32_t returned = 0;
    // The explicit length of 11 carries the zero byte inside the text; without it the string would
    // end after "hello".
    ASSERT_EQ(Send(port, std::string("hello\0world", 11), output, returned), os::kSOk);
    EXPECT_EQ(returned, 5u);
    EXPECT_EQ(output, "reply" + std::string(27, '\0'));
    EXPECT_EQ(seenInput, std::string("hello\0world", 11));
    EXPECT_EQ(seenLength, 32u);
    EXPECT_TRUE(outputWasZero);
}

TEST_F(PortTest, StatusAndTouchedDecideTheResultAndTheBuffer) {
    struct Case {
        std::uint32_t status;
        bool touched;
        std::uint32_t returned;
        const char* written;
        HResult result;
        std::uint32_t expectReturned;
        std::string expectOutput;
    };
    const std::string untouched(16, '\xAA');
    // Each row is one reply. Error statuses come back with 0x10000000 added, so 0xC000000D gives
    // 0xD000000D, while 0x103 counts as success. Where touched is false the client's 16 bytes keep
    // their 0xAA; where it is true they are replaced whole, even with an error status. The last
    // row claims 100 bytes and gets 16, the capacity.
    const Case cases[] = {
        {0, true, 3, "abc", os::kSOk, 3, "abc" + std::string(13, '\0')},
        {0, false, 0, "", os::kSOk, 0, untouched},
        {0xC000000Du, false, 0, "", 0xD000000Du, 0, untouched},
        {0xC0000022u, true, 2, "xy", 0xD0000022u, 2, "xy" + std::string(14, '\0')},
        {0x00000103u, true, 0, "", os::kSOk, 0, std::string(16, '\0')},
        {0, true, 100, "0123456789abcdef", os::kSOk, 16, "0123456789abcdef"},  // clamped
    };
    // Atomic because the test thread sets it and the handler reads it on the server's thread.
    std::atomic<std::size_t> current{0};
    callbacks_.handler = [&](const void*, std::uint32_t, void* out, std::uint32_t outLength,
                             std::uint32_t* returned, bool* touched) {
        const Case& c = cases[current.load()];
        std::memcpy(out, c.written, std::min<std::size_t>(std::strlen(c.written), outLength));
        *returned = c.returned;
        *touched = c.touched;
        return c.status;
    };
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        current = i;
        std::string output = untouched;
        // Starts at a value no row expects, so a send that left it alone would be noticed.
        std::uint32_t returned = 77;
        EXPECT_EQ(Send(port, "x", output, returned), cases[i].result) << i;
        EXPECT_EQ(returned, cases[i].expectReturned) << i;
        EXPECT_EQ(output, cases[i].expectOutput) << i;
    }
}

// Zero lengths must arrive as null pointers on both sides, not as pointers to empty buffers.
TEST_F(PortTest, EmptyBuffersReachTheDriverAsAbsent) {
    std::atomic<bool> bothAbsent{false};
    callbacks_.handler = [&](const void* in, std::uint32_t inLength, void* out,
                             std::uint32_t outLength, std::uint32_t*, bool*) {
        bothAbsent = in == nullptr && inLength == 0 && out == nullptr && outLength == 0;
        return 0u;
    };
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    std::uint32_t returned = 1;
    EXPECT_EQ(ports_.Send(port, nullptr, 0, nullptr, 0, returned), os::kSOk);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(bothAbsent);
    // A null input with a length of 4 contradicts itself, and the client side refuses it.
    EXPECT_EQ(ports_.Send(port, nullptr, 4, nullptr, 0, returned), os::host::kEInvalidArg);
}

TEST_F(PortTest, OneClientAtATimeAndAnotherAfterItLeft) {
    Start();
    PortHandle first = os::kNoPort;
    PortHandle second = os::kNoPort;
    ASSERT_EQ(Connect(first), os::kSOk);
    EXPECT_EQ(Connect(second), os::kEConnectionCountLimit);
    // A refused connect leaves the handle unset, and the driver's connect callback does not run
    // for it.
    EXPECT_EQ(second, os::kNoPort);
    EXPECT_EQ(callbacks_.Connects(), 1);
    ASSERT_EQ(ports_.Close(first), os::kSOk);
    // The close returns once the driver has seen the disconnect.
    EXPECT_EQ(callbacks_.Disconnects(), 1);
    ASSERT_EQ(Connect(second, u"\\KYT_NEW_FILTERPORT"), os::kSOk) << "names ignore case";
    // With no handler installed, the test callbacks are expected to send the input back.
    std::string output(4, '\0');
    std::uint32_t returned = 0;
    EXPECT_EQ(Send(second, "ping", output, returned), os::kSOk);
    EXPECT_EQ(output, "ping");
    EXPECT_EQ(callbacks_.Connects(), 2);
}

TEST_F(PortTest, NoPortOfThatNameAndNoneAfterTheServerWent) {
    PortHandle port = os::kNoPort;
    // Asked before Start, when the machine has no socket file yet.
    EXPECT_EQ(Connect(port), os::kEFileNotFound);
    Start();
    EXPECT_EQ(Connect(port, u"\\Other_Port"), os::kEFileNotFound);
    server_.reset();
    EXPECT_EQ(Connect(port), os::kEFileNotFound);
    // Destroying the server removes its socket file, which is why the connect above finds no port
    // rather than a dead one.
    EXPECT_FALSE(machine_.Exists("run/ports/kyt_new_filterport.port"));
}

TEST_F(PortTest, ANameHasOneServerAtATime) {
    Start();
    RecordingCallbacks other;
    const std::string path = PortSocketPath(machine_.root(), kPortName);
    // The second server fails at the name lock, before it could touch the first one's socket file;
    // EADDRINUSE is how LockPortName reports a lock already held.
    EXPECT_EQ(CreatePort(path, other), nullptr);
    EXPECT_EQ(errno, EADDRINUSE);
    // The first server still owns the name: its client gets through.
    PortHandle port = os::kNoPort;
    EXPECT_EQ(Connect(port), os::kSOk);
    server_.reset();
    // The lock went with the first server, so the same path can be served again.
    EXPECT_NE(CreatePort(path, other), nullptr);
}

TEST_F(PortTest, SendsFailOnceTheServerIsGone) {
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    server_.reset();
    // No waiting is needed: the server's destructor joins its thread and runs the disconnect
    // callback before reset returns.
    EXPECT_EQ(callbacks_.Disconnects(), 1);
    std::string output(8, '\0');
    std::uint32_t returned = 0;
    EXPECT_EQ(Send(port, "late", output, returned), os::host::kEBrokenPipe);
    // The second send shows that the broken state lasts and that the handle stays valid until it
    // is closed.
    EXPECT_EQ(Send(port, "later", output, returned), os::host::kEBrokenPipe);
    EXPECT_EQ(ports_.Close(port), os::kSOk);
    // Already closed here, so TearDown must not see it again.
    opened_.clear();
    EXPECT_EQ(Send(port, "closed", output, returned), os::kEInvalidHandle);
    EXPECT_EQ(ports_.Close(port), os::kEInvalidHandle);
}

// Raw frames from a client that ignores the protocol: each bad one ends only its own
// connection, and the port goes on serving.
TEST_F(PortTest, MalformedFramesDropTheConnectionOnly) {
    Start();
    const std::string path = PortSocketPath(machine_.root(), kPortName);
    // Builds a valid header for the given input and output lengths; the cases below then spoil or
    // cut it.
    auto header = [](std::uint32_t input, std::uint32_t output) {
        const hostport::RequestFrame f = hostport::EncodeRequestHeader({input, output});
        return std::string(f.begin(), f.end());
    };
    std::string badMagic = header(0, 0);
    badMagic[0] = 'X';
    std::string badVersion = header(0, 0);
    badVersion[4] = 9;
    // The first four are whole headers that must be refused by themselves: a wrong first byte, a
    // wrong version byte at offset 4, and lengths of 16777217, one more than 16 MiB. The last two
    // are well formed but stop early, one after 10 bytes of header and one after 22 of 100 input
    // bytes.
    const std::string cases[] = {badMagic,
                                 badVersion,
                                 header((16u << 20) + 1, 0),
                                 header(0, (16u << 20) + 1),
                                 header(100, 0).substr(0, 10),  // cut short, then the end
                                 header(100, 0) + "only part of the input"};
    int expectedDrops = 0;
    for (const std::string& frame : cases) {
        const int fd = hostscm::ConnectLocal(path);
        ASSERT_GE(fd, 0);
        char greeting[hostport::kGreetingSize];
        // The greeting is taken off the stream first, so the read at the end finds nothing but the
        // close.
        ASSERT_TRUE(hostscm::ReceiveAll(fd, greeting, sizeof greeting, 2000));
        ASSERT_TRUE(hostscm::SendAll(fd, frame.data(), frame.size(), 2000));
        // A whole header is 16 bytes. The cut frames need the end of the stream, or the server
        // would go on waiting for the rest; the refused headers must be dropped without that help.
        if (frame.size() < 16 || frame.size() > 16) {
            shutdown(fd, SHUT_WR);  // an unfinished frame: the peer just ends
        }
        // The count rises by one for each frame, so a connection dropped twice or not at all
        // upsets the wait or a later one.
        EXPECT_TRUE(callbacks_.AwaitDisconnects(++expectedDrops)) << expectedDrops;
        pollfd entry{fd, POLLIN, 0};
        char byte = 0;
        EXPECT_EQ(poll(&entry, 1, 2000), 1);
        EXPECT_EQ(recv(fd, &byte, 1, 0), 0) << "the port closed this connection";
        close(fd);
    }
    // An ordinary client after six bad ones shows that the port still accepts and answers.
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    std::string output(2, '\0');
    std::uint32_t returned = 0;
    EXPECT_EQ(Send(port, "ok", output, returned), os::kSOk);
    EXPECT_EQ(output, "ok");
}

TEST_F(PortTest, ConcurrentSendsOnOneHandleStayWhole) {
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    std::atomic<int> mismatches{0};
    auto sender = [&](char tag, std::size_t size) {
        for (int i = 0; i < 100; ++i) {
            std::string input(size, tag);
            // Marks the round in the first byte, so a reply that belongs to an earlier round of
            // the same thread does not match.
            input[0] = static_cast<char>(i);
            std::string output(size, '\0');
            std::uint32_t returned = 0;
            if (Send(port, input, output, returned) != os::kSOk || output != input ||
                returned != size) {
                // Counted here and checked after the joins, so one bad exchange does not stop the
                // other thread.
                ++mismatches;
            }
        }
    };
    std::thread small(sender, 'a', 7);
    std::thread large(sender, 'b', 300000);  // many socket buffers: interleaving would show
    small.join();
    large.join();
    EXPECT_EQ(mismatches, 0);
}

TEST_F(PortTest, CloseUnderARunningSendEndsIt) {
    std::mutex gateLock;
    std::condition_variable gate;
    bool entered = false;
    bool released = false;
    callbacks_.handler = [&](const void*, std::uint32_t, void*, std::uint32_t, std::uint32_t*,
                             bool*) {
        std::unique_lock<std::mutex> guard(gateLock);
        entered = true;
        gate.notify_all();
        // The wait lets go of gateLock, which the test needs to get past its own wait. The limit
        // of 10 seconds keeps a failed test from blocking the server's thread for good.
        gate.wait_for(guard, std::chrono::seconds(10), [&] { return released; });
        return 0u;
    };
    Start();
    PortHandle port = os::kNoPort;
    ASSERT_EQ(Connect(port), os::kSOk);
    std::atomic<HResult> sent{os::kSOk};
    std::thread sending([&] {
        std::string output(8, '\0');
        std::uint32_t returned = 0;
        sent = Send(port, "stuck", output, returned);
    });
    {
        std::unique_lock<std::mutex> guard(gateLock);
        // Waits until the handler is running, so the close below meets a send that is waiting for
        // its reply and not one yet to begin.
        ASSERT_TRUE(gate.wait_for(guard, std::chrono::seconds(5), [&] { return entered; }));
    }
    EXPECT_EQ(ports_.Close(port), os::kSOk);
    opened_.clear();
    sending.join();  // the close woke it
    // Checked while the handler is still held, which proves that the close ended the send and not
    // a reply.
    EXPECT_EQ(sent.load(), os::host::kEBrokenPipe);
    {
        std::lock_guard<std::mutex> guard(gateLock);
        released = true;
        gate.notify_all();
    }
    // The server's one thread can notice the closed client only after the handler has returned.
    // Waiting for that also keeps the gate and flags, captured by reference, alive while the
    // handler uses them.
    EXPECT_TRUE(callbacks_.AwaitDisconnects(1));
}

TEST_F(PortTest, TheSocketFolderIsPrivateAndNamesStayInIt) {
    const std::string folder = hostport::PortFolder(machine_.root());
    std::filesystem::create_directories(folder);
    // Opened to everyone beforehand, so the test shows that starting the port tightens a folder it
    // did not make.
    chmod(folder.c_str(), 0777);
    Start();
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask removes the file type and keeps the permission bits with setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(PortSocketPath(machine_.root(), kPortName), folder + "/kyt_new_filterport.port");
    // The leading backslash is dropped and the dots, the other backslash and the slash are
    // escaped, so the name stays one file inside the folder and cannot climb out of it.
    EXPECT_EQ(PortSocketPath(machine_.root(), u"\\..\\a/b"), folder + "/%2E%2E%5Ca%2Fb.port");
    EXPECT_EQ(PortSocketPath(machine_.root(), u""), folder + "/.port");
}

}  // namespace
}  // namespace kyt::hostdrv::testing
