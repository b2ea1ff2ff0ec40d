// A window's automation socket over a real folder and real connections: requests reach the
// executor and come back, broken frames are dropped without stopping the server, and a
// peer of another user is refused before it is read.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "kit/host/automation/ui_client.h"
#include "kit/host/automation/ui_server.h"
#include "kit/host/automation/ui_socket.h"
#include "platform/host/base/unique_fd.h"
#include "platform/host/scm/local_socket.h"

namespace kyt::kit::host {
namespace {

class UiServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytuisXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_TRUE(PrepareUiFolder(root_));
        id_ = AllocateUiWindowId(root_);
        ASSERT_TRUE(server_.Start(root_, id_, "KytTest.exe", "测试", [this](const auto& words) {
            ++calls_;
            std::string joined;
            for (const std::string& w : words) {
                joined += "[" + w + "]";
            }
            return UiReply{words[0] == "fail" ? 1168u : 0u, joined};
        }));
    }
    void TearDown() override {
        server_.Stop();
        std::filesystem::remove_all(root_);
    }

    // Sends raw bytes and reads whatever reply comes (false: none).
    bool RawExchange(const std::string& bytes, UiReply& reply) {
        kyt::host::UniqueFd fd(hostscm::ConnectLocal(UiSocketPath(root_, id_)));
        std::string payload;
        return fd.get() >= 0 && SendUiBytes(fd.get(), bytes, 2000) &&
               ReceiveUiFrame(fd.get(), UiFrameKind::kReply, 7000, payload) &&
               ParseUiReplyPayload(payload, reply);
    }

    std::string root_;
    uint32_t id_ = 0;
    std::atomic<int> calls_{0};
    UiServer server_{300};  // a silent peer holds the server 0.3 s at most
};

TEST_F(UiServerTest, RequestsReachTheExecutorAndAnswerBack) {
    UiReply reply = CallUiWindow(root_, id_, {"type", "NameEd", "D:\\站点"}, 5000);
    EXPECT_EQ(reply.error, 0u);
    EXPECT_EQ(reply.body, "[type][NameEd][D:\\站点]");
    EXPECT_EQ(CallUiWindow(root_, id_, {"fail"}, 5000).error, 1168u);
    EXPECT_EQ(CallUiWindow(root_, id_ + 1, {"controls"}, 5000).error, kUiErrorInvalidWindow);
    server_.SetTitle("新标题");
    ASSERT_TRUE(FindUiWindow(root_, id_));
    EXPECT_EQ(FindUiWindow(root_, id_)->title, "新标题");
}

TEST_F(UiServerTest, BrokenFramesAreDroppedAndTheServerGoesOn) {
    UiReply reply;
    std::string request = EncodeUiRequest({"controls"});
    EXPECT_FALSE(RawExchange(request.substr(0, 6), reply));  // cut inside the header
    std::string oversize = request;
    oversize[11] = 0x7F;  // a payload far past the limit: refused before any allocation
    EXPECT_FALSE(RawExchange(oversize, reply));
    std::string words = request;
    words[kUiHeaderSize] = 9;  // nine words announced, one given
    EXPECT_TRUE(RawExchange(words, reply));
    EXPECT_EQ(reply.error, kUiErrorInvalidParameter);
    EXPECT_TRUE(RawExchange(EncodeUiRequest({}), reply));  // no words at all
    EXPECT_EQ(reply.error, kUiErrorInvalidParameter);
    EXPECT_EQ(calls_, 0);
    EXPECT_EQ(CallUiWindow(root_, id_, {"controls"}, 5000).error, 0u);
    EXPECT_EQ(calls_, 1);
}

TEST_F(UiServerTest, ASilentPeerHoldsTheServerOnlyUntilItsTimeLimit) {
    kyt::host::UniqueFd silent(hostscm::ConnectLocal(UiSocketPath(root_, id_)));
    ASSERT_GE(silent.get(), 0);
    std::string payload;
    // The silent one is dropped at its limit, unanswered, and the next caller is served.
    EXPECT_FALSE(ReceiveUiFrame(silent.get(), UiFrameKind::kReply, 5000, payload));
    EXPECT_EQ(CallUiWindow(root_, id_, {"controls"}, 5000).error, 0u);
    EXPECT_EQ(calls_, 1);
}

TEST_F(UiServerTest, AnotherUsersPeerIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    // Let uid 65534 reach the socket, so only the server's own check stands in its way.
    ASSERT_EQ(chmod(UiFolder(root_).c_str(), 0711), 0);
    ASSERT_EQ(chmod(root_.c_str(), 0711), 0);
    ASSERT_EQ(chmod(UiSocketPath(root_, id_).c_str(), 0666), 0);
    const std::string path = UiSocketPath(root_, id_);
    const pid_t child = fork();
    if (child == 0) {
        // An ordinary account: no group of root's kept either.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(10);
        }
        const int fd = hostscm::ConnectLocal(path);
        if (fd < 0) {
            _exit(11);
        }
        std::string payload;
        const bool answered = SendUiBytes(fd, EncodeUiRequest({"controls"}), 2000) &&
                              ReceiveUiFrame(fd, UiFrameKind::kReply, 3000, payload);
        _exit(answered ? 12 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);  // connected, but never answered
    EXPECT_EQ(calls_, 0);
}

}  // namespace
}  // namespace kyt::kit::host
