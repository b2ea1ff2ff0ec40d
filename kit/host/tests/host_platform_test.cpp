// The host platform in this process, off-screen, with a recording window handler: messages
// posted and sent from other threads arrive on the window's thread in order, the quit
// message ends the loop with its code after what was queued with it, a window that is gone
// refuses posts and answers sends with 0, and invalid parts are painted in one pass.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "kit/automation.h"
#include "kit/host/canvas/cairo_png.h"
#include "kit/paint_manager.h"
#include "kit/platform.h"
#include "platform/host/machine/machine.h"

namespace kyt::kit::host {
namespace {

// Messages the recording handler acts on itself. The tests use kWmUser + 10 and up for messages
// that should merely be recorded, so the two groups must not overlap.
constexpr uint32_t kPleaseQuit = kWmUser + 1;
constexpr uint32_t kAnswer = kWmUser + 2;
constexpr uint32_t kCloseYourself = kWmUser + 3;

Message Msg(uint32_t id, uintptr_t wParam = 0) {
    Message message;
    message.id = id;
    message.wParam = wParam;
    return message;
}

// Notes what the window is told, for the tests to compare. Ids and thread ids are appended
// together, so entry n of both vectors belongs to the same message.
class RecordingHandler : public WindowHandler {
  public:
    void Attach(NativeWindow& window) override { window_ = &window; }
    intptr_t HandleMessage(const Message& message) override {
        // Recorded before it is handled, so a message that causes others stands ahead of them in
        // the list.
        seen.push_back(message.id);
        threads.push_back(std::this_thread::get_id());
        switch (message.id) {
            case kPleaseQuit:
                CurrentPlatform().PostQuit(static_cast<int>(message.wParam));
                return 0;
            case kAnswer:
                // Doubled so that the reply proves the handler ran: 21 gives 42, and 5 would give
                // 10, which cannot be mistaken for the 0 of a window that is gone.
                return static_cast<intptr_t>(message.wParam) * 2;
            case kCloseYourself:
                window_->Destroy();
                return 0;
            default:
                // Closing and destruction depend on the default handling, so messages the tests do
                // not claim must be passed on.
                return window_->DefaultHandling(message);
        }
    }
    void Paint(Canvas& canvas, const Rect& dirty) override {
        painted.push_back(dirty);
        canvas.FillRect(dirty, 0xFF112233);
    }
    void FinalMessage() override { finished = true; }
    PaintManager& Manager() override { return manager_; }
    bool AcceptsFiles() const override { return false; }

    NativeWindow* window() const { return window_; }
    std::vector<uint32_t> seen;
    std::vector<std::thread::id> threads;
    std::vector<Rect> painted;
    bool finished = false;

  private:
    NativeWindow* window_ = nullptr;
    PaintManager manager_;
};

class HostPlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a display the window stays off-screen, so this has to come before the window is
        // created.
        unsetenv("DISPLAY");
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytplXXXXXX";
        // mkdtemp replaces the X's in the string's own buffer, so the path is copied to root_ only
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(os::host::CreateMachine(root_, {}), 0u);
        // The machine has to exist and be selected before the window is created on it.
        os::host::UseMachineRoot(root_);
        WindowParams params;
        params.title = u"测试";
        params.size = {40, 30};
        window_ = CurrentPlatform().CreateNativeWindow(handler_, params);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // A test may have destroyed the window already, and then it must not be destroyed a second
        // time.
        if (!handler_.finished) {
            window_->Destroy();
        }
        // Posted before the loop is entered, or the loop would have nothing to end it.
        CurrentPlatform().PostQuit(0);
        CurrentPlatform().RunMessageLoop();  // frees what was destroyed
        os::host::UseMachineRoot("");
        std::filesystem::remove_all(root_);
    }

    std::string root_;
    RecordingHandler handler_;
    NativeWindow* window_ = nullptr;
};

TEST_F(HostPlatformTest, OtherThreadsMessagesArriveInOrderOnTheWindowsThread) {
    const WindowId id = window_->Id();
    std::thread worker([id] {
        for (uint32_t m = kWmUser + 10; m < kWmUser + 13; ++m) {
            CurrentPlatform().PostMessage(id, Msg(m));
        }
        // Blocks this worker until the window's thread has handled the message, so the quit below
        // is posted only after the answer has come back.
        EXPECT_EQ(CurrentPlatform().SendMessage(id, Msg(kAnswer, 21)), 42);
        CurrentPlatform().PostMessage(id, Msg(kPleaseQuit, 7));
    });
    // The loop must run before the join: the worker waits in its send for this thread, and joining
    // first would leave both waiting. The 7 travels as wParam into PostQuit.
    EXPECT_EQ(CurrentPlatform().RunMessageLoop(), 7);
    worker.join();
    // kWmCreate was recorded during SetUp, before the worker started.
    const std::vector<uint32_t> expected = {kWmCreate,    kWmUser + 10, kWmUser + 11,
                                            kWmUser + 12, kAnswer,      kPleaseQuit};
    EXPECT_EQ(handler_.seen, expected);
    for (std::thread::id t : handler_.threads) {
        EXPECT_EQ(t, std::this_thread::get_id());
    }
}

TEST_F(HostPlatformTest, TheLoopEndsWithTheQuitCodeAfterWhatWasQueuedWithIt) {
    CurrentPlatform().PostMessage(window_->Id(), Msg(kWmUser + 10));
    CurrentPlatform().PostQuit(3);
    // Posted after the quit and still handled before the loop returns, since it was queued by the
    // time the loop started.
    CurrentPlatform().PostMessage(window_->Id(), Msg(kWmUser + 11));
    EXPECT_EQ(CurrentPlatform().RunMessageLoop(), 3);
    // Takes only the last two entries, as creating the window has recorded messages of its own.
    const std::vector<uint32_t> tail(handler_.seen.end() - 2, handler_.seen.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{kWmUser + 10, kWmUser + 11}));
}

TEST_F(HostPlatformTest, AWindowThatIsGoneRefusesPostsAndAnswersSendsWithZero) {
    const WindowId id = window_->Id();
    // Starts at -1, a value neither the handler (10) nor a refused send (0) gives, so the loop
    // below can tell when the send has returned.
    std::atomic<intptr_t> sent{-1};
    std::thread worker([&] {
        CurrentPlatform().PostMessage(id, Msg(kCloseYourself));
        sent = CurrentPlatform().SendMessage(id, Msg(kAnswer, 5));  // queued behind it
        CurrentPlatform().PostMessage(id, Msg(kPleaseQuit));        // refused: no window
    });
    // The worker's own quit message finds no window and cannot end a loop, so this thread runs
    // short turns until the send is released.
    while (sent == -1) {
        // Turns of the loop, each ended by a quit of our own.
        CurrentPlatform().PostQuit(0);
        CurrentPlatform().RunMessageLoop();
    }
    worker.join();
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(handler_.finished);
    // Being last, it shows that neither the queued kAnswer nor the later kPleaseQuit reached the
    // handler.
    EXPECT_EQ(handler_.seen.back(), kWmNcDestroy);
    EXPECT_FALSE(CurrentPlatform().PostMessage(id, Msg(kAnswer)));
    EXPECT_EQ(CurrentPlatform().SendMessage(id, Msg(kAnswer, 5)), 0);
}

TEST_F(HostPlatformTest, TheSystemCloseCommandDestroysByDefault) {
    // Called directly, so the system command itself is not recorded, and the whole close sequence
    // happens before the call returns, with no loop running.
    window_->DefaultHandling(Msg(kWmSysCommand, kScClose));
    EXPECT_TRUE(handler_.finished);
    const std::vector<uint32_t> tail(handler_.seen.end() - 3, handler_.seen.end());
    EXPECT_EQ(tail, (std::vector<uint32_t>{kWmClose, kWmDestroy, kWmNcDestroy}));
}

TEST_F(HostPlatformTest, InvalidPartsArePaintedInOnePassAtTheEndOfATurn) {
    // A quit posted in advance makes the next run a single turn.
    CurrentPlatform().PostQuit(0);
    CurrentPlatform().RunMessageLoop();
    ASSERT_EQ(handler_.painted.size(), 1u);
    EXPECT_EQ(handler_.painted[0], (Rect{0, 0, 40, 30}));  // a new window is invalid as a whole
    handler_.painted.clear();
    window_->Invalidate({5, 5, 10, 10});
    window_->Invalidate({20, 0, 25, 3});
    CurrentPlatform().PostQuit(0);
    CurrentPlatform().RunMessageLoop();
    ASSERT_EQ(handler_.painted.size(), 1u);
    // The bounding box of the two: left min(5, 20), top min(5, 0), right max(10, 25), bottom
    // max(10, 3).
    EXPECT_EQ(handler_.painted[0], (Rect{5, 0, 25, 10}));  // one pass over both parts
    window_->SetClientSize({64, 48});
    // The size message arrives during the call itself; no turn of the loop is needed.
    EXPECT_EQ(handler_.seen.back(), kWmSize);
    EXPECT_EQ(window_->ClientSize().cx, 64);
}

}  // namespace
}  // namespace kyt::kit::host
