/*
 * Makes real windows through the platform and checks what reaches a handler that records its
 * messages. CheckPlatformWindows first has a creation refused, then takes one window through the
 * frame, input and thread checks before destroying it. That window's handler gathers records
 * across all these steps and is not cleared between them. The thread check runs the message loop
 * to its end, and the last checks need the id of a window already gone.
 */
#include "kit/win32/win32_api.h"
// DROPFILES, the layout of an HDROP.
#include <shlobj.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kit/paint_manager.h"
#include "kit/platform.h"
#include "tests/wine/kit/kit_checks.h"
#include "tests/wine/smoke/check.h"

namespace kyt::wine {
namespace {

using kit::Message;

constexpr uint32_t kPosted = kit::kWmUser + 1;
constexpr uint32_t kSent = kit::kWmUser + 2;
constexpr uint32_t kQuitNow = kit::kWmUser + 3;
constexpr uint32_t kAfterQuit = kit::kWmUser + 4;

// Records what the platform hands it; answers the sent message with 42, the hit test with
// "caption", and kWmCreate with `createResult`.
class RecordingHandler : public kit::WindowHandler {
  public:
    // The result decides the creation: -1 refuses the window, 0 lets it through.
    explicit RecordingHandler(intptr_t createResult) : createResult_(createResult) {}

    void Attach(kit::NativeWindow& window) override {
        // Not owned; valid from here until FinalMessage clears it.
        window_ = &window;
        attachedId = window.Id();
        ids.push_back(0);  // the attach, in the order of the messages
    }
    intptr_t HandleMessage(const Message& message) override {
        ids.push_back(message.id);
        threads.push_back(GetCurrentThreadId());
        switch (message.id) {
            case kit::kWmCreate:
                return createResult_;
            case kit::kWmNcHitTest:
                hitPoint = message.point;
                return kit::kHtCaption;
            case kit::kWmMouseWheel:
                wheelPoint = message.point;
                wheelDelta = kit::WheelDelta(message.wParam);
                return 0;
            case kit::kWmDropFiles:
                dropped = message.paths;
                dropWParam = message.wParam;
                return 0;
            case kSent:
                return 42;
            case kQuitNow:
                // The quit is requested before the next message is posted, so kAfterQuit is seen
                // only if the loop still delivers what was queued behind the quit.
                kit::CurrentPlatform().PostQuit(5);
                kit::CurrentPlatform().PostMessage(window_->Id(), PlainMessage(kAfterQuit));
                return 0;
            default:
                // The pointer is null before Attach and after FinalMessage, when there is no
                // window to ask for the default.
                return window_ != nullptr ? window_->DefaultHandling(message) : 0;
        }
    }
    void Paint(kit::Canvas&, const kit::Rect&) override {}
    void FinalMessage() override {
        ++finalMessages;
        window_ = nullptr;
    }
    kit::PaintManager& Manager() override { return manager_; }
    bool AcceptsFiles() const override { return true; }

    static Message PlainMessage(uint32_t id) {
        Message message;
        message.id = id;
        return message;
    }
    bool Saw(uint32_t id) const {
        for (uint32_t seen : ids) {
            if (seen == id) {
                return true;
            }
        }
        return false;
    }

    std::vector<uint32_t> ids;
    std::vector<DWORD> threads;
    kit::WindowId attachedId = 0;
    kit::Point hitPoint;
    kit::Point wheelPoint;
    int wheelDelta = 0;
    std::vector<std::u16string> dropped;
    // Starts at a value other than the expected 0, so the check fails if no drop was handled.
    uintptr_t dropWParam = 99;
    int finalMessages = 0;

  private:
    kit::PaintManager manager_;
    intptr_t createResult_;
    kit::NativeWindow* window_ = nullptr;
};

kit::WindowParams Params() {
    kit::WindowParams params;
    params.title = u"kit platform smoke";
    params.className = "KytWineKitSmoke";
    params.style = kit::kWsOverlappedWindow;
    // Differs from the 300 x 150 set later, so that a resize without effect is noticed.
    params.size = kit::Size{200, 120};
    return params;
}

// An HDROP as the shell makes one: DROPFILES, then the wide paths, each ended, one more end.
HGLOBAL MakeDrop(const std::vector<std::u16string>& paths) {
    std::u16string list;
    for (const std::u16string& path : paths) {
        list += path + u'\0';
    }
    list += u'\0';
    // For the two paths used below, of 14 and 7 characters, the list has 14 + 1 + 7 + 1 + 1 = 24
    // units, or 48 bytes after the header.
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(char16_t);
    // GHND gives movable memory, hence the lock before writing, and zeroes it, so the header
    // fields not set here stay 0.
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // A byte offset from the start of the structure, not a pointer.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(),
                list.size() * sizeof(char16_t));
    GlobalUnlock(memory);
    // Ownership passes to the caller, which hands the block on as the message's wParam.
    return memory;
}

void CheckRefusedCreation() {
    RecordingHandler handler(-1);
    kit::NativeWindow* window = kit::CurrentPlatform().CreateNativeWindow(handler, Params());
    KYT_CHECK(window == nullptr);
    // The size is tested first so that the indexing stays in range. The attach must come first and
    // kWmCreate directly after it, with no earlier window message passed on.
    KYT_CHECK(handler.ids.size() >= 2 && handler.ids[0] == 0 && handler.ids[1] == kit::kWmCreate);
    // A refused window still has to end properly: the handler sees the destruction and exactly one
    // FinalMessage.
    KYT_CHECK(handler.Saw(kit::kWmNcDestroy));
    KYT_CHECK_EQ(handler.finalMessages, 1);
}

void CheckHitTestAndDrop(HWND hwnd, RecordingHandler& handler) {
    // Hit test and wheel messages carry screen coordinates, so a client point is converted here
    // and the handler must get 10, 20 back.
    POINT screen{10, 20};
    ClientToScreen(hwnd, &screen);
    // Packs y into the high word and x into the low one: screen point 110, 220 gives 0x00DC006E.
    // The WORD casts keep a negative x from spilling into y's half.
    const LPARAM packed = static_cast<LPARAM>(
        (static_cast<DWORD>(static_cast<WORD>(screen.y)) << 16) | static_cast<WORD>(screen.x));
    KYT_CHECK_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, packed), kit::kHtCaption);
    KYT_CHECK_EQ(handler.hitPoint.x, 10);
    KYT_CHECK_EQ(handler.hitPoint.y, 20);
    // The wheel comes in screen coordinates too, its delta in wParam's high word.
    SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), packed);
    KYT_CHECK_EQ(handler.wheelPoint.x, 10);
    KYT_CHECK_EQ(handler.wheelPoint.y, 20);
    KYT_CHECK_EQ(handler.wheelDelta, -120);

    const std::vector<std::u16string> paths{u"C:\\KytWine\\a b", u"D:\\网站\\根"};
    SendMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(paths)), 0);
    KYT_CHECK(handler.dropped == paths);
    KYT_CHECK_EQ(handler.dropWParam, 0u);
}

// As the kit's skinned windows do: without caption and frame the window is its client
// area; the small icon comes from the program's own resources.
void CheckFrameAndIcon(kit::NativeWindow& window) {
    window.SetStyle(window.Style() & ~(kit::kWsCaption | kit::kWsThickFrame));
    window.SetClientSize(kit::Size{300, 150});
    KYT_CHECK_EQ(window.ClientSize().cx, 300);
    KYT_CHECK_EQ(window.ClientSize().cy, 150);
    RECT outer{};
    GetWindowRect(kit::win32::HandleOf(window.Id()), &outer);
    // With no caption or frame left, the outer rectangle must equal the client size.
    KYT_CHECK_EQ(outer.right - outer.left, 300);
    KYT_CHECK_EQ(outer.bottom - outer.top, 150);
    // No icon is expected under 124, so this must fail; 123 must load, and the window must then
    // report a small icon.
    KYT_CHECK(!window.SetSmallIcon(124));
    KYT_CHECK(window.SetSmallIcon(123));
    KYT_CHECK(SendMessageW(kit::win32::HandleOf(window.Id()), WM_GETICON, ICON_SMALL, 0) != 0);
}

// Another thread posts and sends by id; the window thread handles both, the send's answer
// comes back, and the quit code ends the loop after what was queued with it.
void CheckOtherThread(kit::WindowId id, RecordingHandler& handler) {
    // Written by the worker and read only after the join.
    intptr_t answer = 0;
    std::thread worker([&] {
        kit::Platform& platform = kit::CurrentPlatform();
        platform.PostMessage(id, RecordingHandler::PlainMessage(kPosted));
        // Blocks the worker until the window thread has answered, which needs the loop below to be
        // running.
        answer = platform.SendMessage(id, RecordingHandler::PlainMessage(kSent));
        platform.PostMessage(id, RecordingHandler::PlainMessage(kQuitNow));
    });
    // Must run before the join: joining first would leave the worker waiting in its send and this
    // thread waiting for the worker.
    const int code = kit::CurrentPlatform().RunMessageLoop();
    worker.join();
    KYT_CHECK_EQ(code, 5);
    KYT_CHECK_EQ(answer, 42);
    KYT_CHECK(handler.Saw(kPosted));
    KYT_CHECK(handler.Saw(kAfterQuit));
    // Covers the messages of the earlier checks too, since the list holds everything since the
    // creation.
    for (DWORD thread : handler.threads) {
        KYT_CHECK_EQ(thread, GetCurrentThreadId());
    }
}

}  // namespace

void CheckPlatformWindows() {
    CheckRefusedCreation();
    // Declared before the window is made, so it outlives the window that calls it.
    RecordingHandler handler(0);
    kit::NativeWindow* window = kit::CurrentPlatform().CreateNativeWindow(handler, Params());
    if (!KYT_CHECK(window != nullptr)) {
        return;
    }
    const kit::WindowId id = window->Id();
    KYT_CHECK(id != 0 && handler.attachedId == id);
    KYT_CHECK(handler.ids.size() >= 2 && handler.ids[0] == 0);
    CheckFrameAndIcon(*window);
    CheckHitTestAndDrop(kit::win32::HandleOf(id), handler);
    CheckOtherThread(id, handler);

    window->Destroy();
    // FinalMessage must have run by the time Destroy returns; no message loop is running any more
    // to deliver it later.
    KYT_CHECK_EQ(handler.finalMessages, 1);
    KYT_CHECK(handler.Saw(kit::kWmDestroy));
    // The id of a destroyed window must fail quietly: a post reports false and a send answers 0.
    KYT_CHECK(!kit::CurrentPlatform().PostMessage(id, RecordingHandler::PlainMessage(kPosted)));
    KYT_CHECK_EQ(kit::CurrentPlatform().SendMessage(id, RecordingHandler::PlainMessage(kSent)), 0);
    // Windows itself accepts a post to a null window as a thread message, so the platform has to
    // turn id 0 down for this to hold.
    KYT_CHECK(!kit::CurrentPlatform().PostMessage(0, RecordingHandler::PlainMessage(kPosted)));
}

}  // namespace kyt::wine
