// The port with clients in other processes: exchanges, the one-client rule across
// processes, and peers that are not root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "driver/host/port/tests/port_test_support.h"
#include "platform/filter_port.h"
#include "platform/host/portwire/port_path.h"

namespace kyt::hostdrv::testing {
namespace {

constexpr int kNobody = 65534;

class PortPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(machine_.created(), 0u);
        server_ = CreatePort(PortSocketPath(machine_.root(), kPortName), callbacks_);
        ASSERT_NE(server_, nullptr);
    }

    os::host::TempMachine machine_;
    RecordingCallbacks callbacks_;
    std::unique_ptr<PortServer> server_;
};

TEST_F(PortPeerTest, AnotherProcessExchangesThroughThePort) {
    const HelperRun run = RunHelper(machine_.root(), {"ping"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output, "connect=0x00000000 send=0x00000000 returned=4 output=ping\n");
    EXPECT_TRUE(callbacks_.AwaitDisconnects(1));
}

TEST_F(PortPeerTest, AnotherProcessIsRefusedWhileThisOneHoldsThePort) {
    os::FilterPorts& ports = os::DefaultArea<os::FilterPorts>();
    os::PortHandle port = os::kNoPort;
    ASSERT_EQ(ports.Connect(kPortName, 0, nullptr, 0, port), os::kSOk);
    const HelperRun run = RunHelper(machine_.root(), {"ping"});
    ports.Close(port);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output.substr(0, 19), "connect=0x800704D6 ");
    EXPECT_EQ(callbacks_.Connects(), 1);
}

TEST_F(PortPeerTest, APeerThatIsNotRootIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a client as another user";
    }
    // The private folder keeps it from the socket at all.
    HelperRun run = RunHelper(machine_.root(), {"ping"}, kNobody);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output.substr(0, 19), "connect=0x80070005 ");

    // With the way opened, the port's own check of the peer refuses it.
    const std::string folder = hostport::PortFolder(machine_.root());
    for (const std::string& dir : {machine_.root(), machine_.root() + "/run", folder}) {
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    }
    ASSERT_EQ(chmod(PortSocketPath(machine_.root(), kPortName).c_str(), 0666), 0);
    run = RunHelper(machine_.root(), {"ping"}, kNobody);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.output.substr(0, 19), "connect=0x80070005 ");
    EXPECT_EQ(callbacks_.Connects(), 0);
}

}  // namespace
}  // namespace kyt::hostdrv::testing
