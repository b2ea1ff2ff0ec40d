// The kit's platform on the host: kyt::os::DefaultArea<kyt::kit::Platform>().
#include <atomic>

#include "kit/host/automation/ui_registry.h"
#include "kit/host/canvas/host_canvas.h"
#include "kit/host/window/host_window.h"
#include "kit/host/window/thread_loop.h"
#include "kit/host/window/window_table.h"
#include "platform/host/machine/machine.h"

namespace kyt::kit::host {
namespace {

// Ids of windows that could not be registered on the machine: far above the machine's
// counter, so they never meet a registered one in this process.
kit::WindowId LocalWindowId() {
    // Atomic because windows may be created on several threads at once.
    static std::atomic<kit::WindowId> next{0x80000000u};
    return next++;
}

// Takes an id from the machine's folder when that can be prepared; an id of 0 counts as a failure
// and falls back to a local one.
kit::WindowId NewWindowId() {
    const std::string root = os::host::CurrentMachine()->Root();
    if (PrepareUiFolder(root)) {
        if (const uint32_t id = AllocateUiWindowId(root); id != 0) {
            return id;
        }
    }
    return LocalWindowId();
}

class HostPlatform : public kit::Platform {
  public:
    std::unique_ptr<kit::Picture> DecodePicture(std::string_view bytes) override {
        SurfacePtr surface = DecodePng(bytes);
        if (!surface) {
            return nullptr;
        }
        return std::make_unique<HostPicture>(std::move(surface));
    }

    // The order matters: the loop owns the window and the handler is attached before kWmCreate, so
    // code run by that message can already use both. Automation starts only once creation has
    // succeeded, and the window is shown last.
    kit::NativeWindow* CreateNativeWindow(kit::WindowHandler& handler,
                                          const kit::WindowParams& params) override {
        ThreadLoop& loop = ThreadLoop::Current();
        auto owned = std::make_unique<HostWindow>(handler, params, NewWindowId(), loop);
        HostWindow* window = owned.get();
        // From here the loop owns the window, and the raw pointer is only borrowed. After a
        // refused kWmCreate, Destroy moves the window to the loop's buried list, so nothing is
        // deleted here.
        loop.Adopt(std::move(owned));
        handler.Attach(*window);
        Message create;
        create.id = kWmCreate;
        if (window->Handle(create) == -1) {
            window->Destroy();  // CreateWindowEx fails when WM_CREATE answers -1
            return nullptr;
        }
        window->StartAutomation();
        if ((params.style & kWsVisible) != 0) {
            window->Show(true);
        }
        return window;
    }

    // The shared pointer keeps the queue alive even if its thread ends during the call; a queue
    // closed by then makes Post return false.
    bool PostMessage(kit::WindowId window, const Message& message) override {
        std::shared_ptr<MessageQueue> queue = WindowQueue(window);
        return queue && queue->Post(QueuedMessage{window, message});
    }

    intptr_t SendMessage(kit::WindowId window, const Message& message) override {
        // Queueing to the own thread would block for good, as the thread would wait for a reply
        // that only it can give.
        if (HostWindow* own = ThreadLoop::Current().Find(window)) {
            return own->Handle(message);  // on the window's thread: a direct call
        }
        std::shared_ptr<MessageQueue> queue = WindowQueue(window);
        // A window without a queue in the table gives 0, the same value a closed queue gives, so 0
        // does not prove that the message was handled.
        return queue ? queue->Send(QueuedMessage{window, message}) : 0;
    }

    int RunMessageLoop() override { return ThreadLoop::Current().Run(); }

    void PostQuit(int code) override { ThreadLoop::Current().Quit(code); }
};

}  // namespace
}  // namespace kyt::kit::host

namespace kyt::os {

template <>
kit::Platform& DefaultArea<kit::Platform>() {
    // Built on first use and shared by all threads; it has no state of its own, and what belongs
    // to a thread is reached through ThreadLoop::Current().
    static kit::host::HostPlatform platform;
    return platform;
}

}  // namespace kyt::os
