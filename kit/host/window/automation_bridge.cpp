/*
 * Turns an automation request, a list of words, into a call on the window's own thread and brings
 * the answer back. The executor posts a task to the thread's queue and sleeps on a PendingCall.
 * The task looks the window up by id, runs RunUiRequest and finishes the call. A CallGuard travels
 * with the task, so the waiter is also answered when the task is destroyed without running. Both
 * sides hold the PendingCall through shared pointers, since either may be the last to let go.
 */
#include "kit/host/window/automation_bridge.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "kit/automation.h"
#include "kit/host/automation/ui_client.h"
#include "kit/host/window/host_window.h"
#include "kit/host/window/thread_loop.h"
#include "platform/utf8.h"

namespace kyt::kit::host {
namespace {

// One request's answer, shared by the waiting socket thread and the window's thread
// (which may finish it after the waiter gave up).
struct PendingCall {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    UiReply reply;

    // The first answer wins: CallGuard's destructor also calls this after a task that ran
    // normally, and that late kUiErrorInvalidWindow must not replace the real reply.
    void Finish(UiReply answer) {
        std::lock_guard<std::mutex> hold(lock);
        if (!finished) {
            reply = std::move(answer);
            finished = true;
            done.notify_all();
        }
    }
};

// A task dropped unrun (its thread ended) still answers: the window is gone.
class CallGuard {
  public:
    explicit CallGuard(std::shared_ptr<PendingCall> call) : call_(std::move(call)) {}
    ~CallGuard() { call_->Finish(UiReply{kUiErrorInvalidWindow, {}}); }
    CallGuard(const CallGuard&) = delete;
    CallGuard& operator=(const CallGuard&) = delete;
    PendingCall& call() { return *call_; }

  private:
    std::shared_ptr<PendingCall> call_;
};

std::string StateWords(const kit::ControlInfo& c) {
    std::string words = c.enabled ? "enabled" : "disabled";
    words += c.visible ? ",visible" : ",hidden";
    if (c.readOnly) {
        words += ",readonly";
    }
    if (c.selected) {
        words += ",selected";
    }
    return words;
}

// Flattens the controls into one word list of eight fields each, in this order: name, kind, left,
// top, width, height, state words, text. A reader counts in eights, so a field added here shifts
// all that follow it.
UiReply ListedControls(HostWindow& window) {
    std::vector<std::string> fields;
    for (const kit::ControlInfo& c : kit::ListControls(window.handler())) {
        fields.insert(fields.end(),
                      {c.name, c.kind, std::to_string(c.rect.left), std::to_string(c.rect.top),
                       std::to_string(c.rect.Width()), std::to_string(c.rect.Height()),
                       StateWords(c), os::Utf16ToUtf8(c.text)});
    }
    return UiReply{0, EncodeUiWords(fields)};
}

// "select LIST N": N is a row number from 1; anything else is no row of the list.
UiReply Selected(HostWindow& window, const std::string& list, const std::string& row) {
    std::size_t number = 0;
    // At most nine digits keeps the value to 999999999, so stoul below cannot throw. "0" passes
    // this test and is left for SelectListRow to judge.
    if (row.empty() || row.size() > 9 || row.find_first_not_of("0123456789") != std::string::npos) {
        return UiReply{kUiErrorInvalidParameter, {}};
    }
    number = std::stoul(row);
    return UiReply{kit::SelectListRow(window.handler(), list, number), {}};
}

UiReply Dropped(HostWindow& window, const std::vector<std::string>& words) {
    std::vector<std::u16string> paths;
    for (std::size_t i = 1; i < words.size(); ++i) {
        paths.push_back(os::Utf8ToUtf16(words[i]));
    }
    return UiReply{kit::DropFiles(window.handler(), std::move(paths)), {}};
}

}  // namespace

// Needs at least one word, since words[0] is read before any check. The word count is part of each
// match, so "click" without a name falls through to the last return.
UiReply RunUiRequest(HostWindow& window, const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t n = words.size();
    if (verb == "controls" && n == 1) {
        return ListedControls(window);
    }
    if (verb == "click" && n == 2) {
        return UiReply{kit::ClickControl(window.handler(), words[1]), {}};
    }
    if (verb == "type" && n == 3) {
        return UiReply{kit::TypeIntoControl(window.handler(), words[1], os::Utf8ToUtf16(words[2])),
                       {}};
    }
    if (verb == "select" && n == 3) {
        return Selected(window, words[1], words[2]);
    }
    if (verb == "drop" && n >= 2) {
        return Dropped(window, words);
    }
    if (verb == "shot" && n == 1) {
        std::string png = window.Shot();
        return png.empty() ? UiReply{8, {}} : UiReply{0, std::move(png)};
    }
    if (verb == "close" && n == 1) {
        return UiReply{kit::CloseWindow(window.handler()), {}};  // the window may be gone now
    }
    return UiReply{kUiErrorInvalidParameter, {}};
}

// The executor captures the queue and the id, not a window pointer: it runs on another thread, and
// the window may be destroyed before the task's turn comes.
UiExecutor MakeWindowExecutor(std::shared_ptr<MessageQueue> queue, kit::WindowId id) {
    return [queue, id](const std::vector<std::string>& words) {
        auto call = std::make_shared<PendingCall>();
        // Held by shared_ptr because std::function needs a copyable task and CallGuard cannot be
        // copied.
        auto guard = std::make_shared<CallGuard>(call);
        const bool queued = queue->PostTask([guard, id, words] {
            HostWindow* window = ThreadLoop::Current().Find(id);
            guard->call().Finish(window != nullptr ? RunUiRequest(*window, words)
                                                   : UiReply{kUiErrorInvalidWindow, {}});
        });
        // Were this reference kept, a task dropped unrun would not destroy the guard, and the wait
        // below would last its full time.
        guard.reset();  // the task holds it alone now
        if (!queued) {
            return UiReply{kUiErrorInvalidWindow, {}};  // the window's thread has ended
        }
        std::unique_lock<std::mutex> hold(call->lock);
        // Giving up does not cancel the task: it may still run later and have its effect,
        // finishing a PendingCall that nobody reads.
        if (!call->done.wait_for(hold, std::chrono::milliseconds(kUiWindowAnswerMs),
                                 [&] { return call->finished; })) {
            return UiReply{kUiErrorTimeout, {}};
        }
        return call->reply;
    };
}

}  // namespace kyt::kit::host
