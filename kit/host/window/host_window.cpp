/*
 * Joins a window handler to an image in memory and, if one could be opened, an X11 view. View
 * events are turned into messages and go through Handle to the handler, and what the handler
 * leaves over can come back to DefaultHandling. Drawing is put off: Invalidate only widens the
 * dirty rectangle, PaintIfDirty later paints it into the image, and Present copies the image to
 * the view. Destroy ends the window's life but leaves the object with the loop, so code that can
 * run handlers checks destroyed_ before going on.
 */
#include "kit/host/window/host_window.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "kit/automation.h"
#include "kit/host/canvas/host_canvas.h"
#include "kit/host/window/automation_bridge.h"
#include "kit/host/window/thread_loop.h"
#include "kit/host/window/window_table.h"
#include "platform/host/machine/machine.h"
#include "platform/utf8.h"

namespace kyt::kit::host {
namespace {

// The program's file name, as `kythost ui list` and `wait` show it.
std::string ProgramFileName() {
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned size.
    const ssize_t size = readlink("/proc/self/exe", path, sizeof path - 1);
    if (size <= 0) {
        return "?";
    }
    const std::string full(path, static_cast<std::size_t>(size));
    // Without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole text.
    return full.substr(full.rfind('/') + 1);
}

Message Plain(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0) {
    Message message;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

// One WM_CHAR per UTF-16 unit, as Windows sends a character beyond the BMP.
std::u16string Utf16Units(uint32_t c) {
    if (c < 0x10000) {
        return std::u16string(1, static_cast<char16_t>(c));
    }
    // Example: 0x1F600 leaves v = 0xF600; its upper bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    const uint32_t v = c - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

}  // namespace

HostWindow::HostWindow(kit::WindowHandler& handler, const kit::WindowParams& params,
                       kit::WindowId id, ThreadLoop& loop)
    : handler_(handler),
      loop_(loop),
      id_(id),
      title_(params.title),
      style_(params.style),
      size_(params.size) {
    MakeImage();
    // The view gets at least 1 by 1, because X11 refuses a window of zero width or height; the
    // image itself may be empty.
    view_ =
        X11View::Open(std::max(size_.cx, 1), std::max(size_.cy, 1), os::Utf16ToUtf8(params.title));
    // From here other threads can find this window's queue by its id.
    AddWindowQueue(id_, loop_.Queue());
}

HostWindow::~HostWindow() {
    // Destroy has already done this for a window that was closed; the call here serves windows
    // that go with their thread undestroyed.
    RemoveWindowQueue(id_);
    if (automation_) {
        automation_->Stop();
    }
}

void HostWindow::MakeImage() {
    image_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(size_.cx, 0),
                                            std::max(size_.cy, 0)));
    // A new image starts out blank, so all of it has to be painted again.
    dirty_ = Rect{0, 0, size_.cx, size_.cy};
}

void HostWindow::SetClientSize(Size size) {
    size_ = size;
    MakeImage();
    if (view_) {
        view_->Resize(std::max(size.cx, 1), std::max(size.cy, 1));
    }
    // The size is packed as in WM_SIZE, height above width: 300 by 200 gives 0x00C8012C. Image and
    // size_ are replaced first, so a handler that asks for the size or invalidates already works
    // with the new ones.
    Handle(Plain(kWmSize, 0, static_cast<intptr_t>((size.cy & 0xFFFF) << 16 | (size.cx & 0xFFFF))));
}

void HostWindow::CenterOnMonitor() {
    if (view_) {
        view_->Centre(size_.cx, size_.cy);
    }
}

void HostWindow::Show(bool show) {
    visible_ = show;
    minimised_ = false;
    if (view_) {
        show ? view_->Show() : view_->Hide();
    }
    Invalidate({});
}

void HostWindow::Minimize() {
    minimised_ = true;
    if (view_) {
        view_->Minimise();
    }
}

void HostWindow::Invalidate(const Rect& rect) {
    const Rect whole{0, 0, size_.cx, size_.cy};
    // An empty rectangle asks for the whole window, while one that lies wholly outside it is
    // dropped below.
    const Rect part = rect.Empty() ? whole : rect.Intersect(whole);
    if (part.Empty()) {
        return;
    }
    // One bounding box is kept, not a list: (0,0,10,10) and (50,50,60,60) become (0,0,60,60), so
    // areas between two parts are repainted too.
    dirty_ = dirty_.Empty()
                 ? part
                 : Rect{std::min(dirty_.left, part.left), std::min(dirty_.top, part.top),
                        std::max(dirty_.right, part.right), std::max(dirty_.bottom, part.bottom)};
}

bool HostWindow::SetSmallIcon(int /*resourceId*/) {
    // The host programs carry no icon resources; a window without its icon still works.
    return false;
}

// The handler gets its two last messages while the view and the queue entry still exist. Then
// destroyed_ makes Handle answer 0, and Find on the loop skips the window. Bury only moves the
// object to another list, to be freed at the start of a later turn, so it outlives this call.
void HostWindow::Destroy() {
    if (destroyed_) {
        return;
    }
    if (automation_) {
        automation_->Unregister();  // nobody finds it now; the thread ends later
    }
    handler_.HandleMessage(Plain(kWmDestroy));
    handler_.HandleMessage(Plain(kWmNcDestroy));
    destroyed_ = true;
    RemoveWindowQueue(id_);
    if (view_) {
        view_.reset();
    }
    loop_.Bury(this);
    handler_.FinalMessage();  // the handler may delete itself: touch it no more
}

intptr_t HostWindow::DefaultHandling(const Message& message) {
    switch (message.id) {
        case kWmSysCommand:
            // Windows keeps the low four bits of the command for itself, so they are masked off:
            // 0xF063 is compared as 0xF060.
            switch (message.wParam & 0xFFF0) {
                case kScMinimize:
                    Minimize();
                    break;
                case kScRestore:
                    Show(true);
                    break;
                case kScClose:
                    // Sent through the handler again rather than straight to Destroy, so the
                    // handler can act on kWmClose first.
                    Handle(Plain(kWmClose));
                    break;
                default:
                    break;
            }
            return 0;
        case kWmClose:
            Destroy();
            return 0;
        case kWmNcHitTest:
            return kHtClient;
        default:
            return 0;
    }
}

intptr_t HostWindow::Handle(const Message& message) {
    return destroyed_ ? 0 : handler_.HandleMessage(message);
}

// The executor is given the queue and the id, so the socket's side reaches this window only
// through tasks on its own thread.
void HostWindow::StartAutomation() {
    automation_ = std::make_unique<UiServer>();
    if (!automation_->Start(os::host::CurrentMachine()->Root(), static_cast<uint32_t>(id_),
                            ProgramFileName(), os::Utf16ToUtf8(title_),
                            MakeWindowExecutor(loop_.Queue(), id_))) {
        automation_.reset();  // the window works on, undriven
    }
}

int HostWindow::ViewFd() const {
    return view_ ? view_->ConnectionFd() : -1;
}

void HostWindow::PumpView() {
    // The view hands its events over up to each press; every pending one is handled here.
    while (view_ && !destroyed_) {
        const std::vector<ViewEvent> events = view_->TakeEvents();
        if (events.empty()) {
            return;
        }
        for (const ViewEvent& event : events) {
            // An event's handler may destroy the window, which also resets view_; the remaining
            // events of the batch are then dropped.
            if (destroyed_) {
                return;
            }
            OnViewEvent(event);
        }
    }
}

// Asks the handler what lies under the pointer before anything else. On the caption, a double
// click becomes a message and a single press starts a drag by the view, so the handler gets no
// button-down message for that press.
void HostWindow::OnMouseDown(const ViewEvent& event, bool twice) {
    const Point point{event.x, event.y};
    // As Windows does: a press where the window answers "caption" moves the window.
    const intptr_t hit = Handle(PointMessage(kWmNcHitTest, point));
    if (hit == kHtCaption) {
        if (twice) {
            Handle(PointMessage(kWmNcLButtonDblClk, point, static_cast<uintptr_t>(kHtCaption)));
        } else if (view_) {
            view_->BeginCaptionDrag(event);
        }
        return;
    }
    Handle(PointMessage(twice ? kWmLButtonDblClk : kWmLButtonDown, point, 0x0001));
}

void HostWindow::OnViewEvent(const ViewEvent& event) {
    const Point point{event.x, event.y};
    switch (event.kind) {
        case ViewEvent::Kind::kExpose:
            // The image still holds the last painting, so an expose only copies it again and the
            // handler is not asked to paint.
            Present();
            break;
        case ViewEvent::Kind::kMouseMove:
            Handle(PointMessage(kWmMouseMove, point));
            break;
        case ViewEvent::Kind::kMouseDown:
            OnMouseDown(event, false);
            break;
        case ViewEvent::Kind::kDoubleClick:
            OnMouseDown(event, true);
            break;
        case ViewEvent::Kind::kMouseUp:
            Handle(PointMessage(kWmLButtonUp, point));
            break;
        case ViewEvent::Kind::kMouseLeave:
            Handle(Plain(kWmMouseLeave));
            break;
        case ViewEvent::Kind::kWheel:
            Handle(WheelMessage(point, event.wheel));
            break;
        case ViewEvent::Kind::kKeyDown:
            Handle(Plain(kWmKeyDown, event.key));
            break;
        case ViewEvent::Kind::kChar:
            for (char16_t unit : Utf16Units(event.character)) {
                Handle(Plain(kWmChar, unit));
            }
            break;
        case ViewEvent::Kind::kClose:
            // Takes the same path as the system close command: by default kWmSysCommand leads to
            // kWmClose, and that to Destroy.
            Handle(Plain(kWmSysCommand, kScClose));
            break;
    }
}

void HostWindow::PaintIfDirty() {
    if (destroyed_ || dirty_.Empty()) {
        return;
    }
    const Rect dirty = dirty_;
    // Cleared before painting, so that whatever is invalidated during Paint stays marked for the
    // next turn.
    dirty_ = Rect{};
    cairo_t* cr = cairo_create(image_.get());
    {
        HostCanvas canvas(cr);
        canvas.PushClip(dirty);
        canvas.FillRect(dirty, 0xFFFFFFFF);  // the window's own background
        handler_.Paint(canvas, dirty);
    }
    cairo_destroy(cr);
    Present();
}

void HostWindow::Present() {
    if (view_ && visible_) {
        view_->Present(image_.get());
    }
}

// Draws the whole window regardless of dirty_, so it also works for a hidden window or one without
// a view. As the image is then complete, dirty_ is cleared and the next turn need not paint it
// again.
std::string HostWindow::Shot() {
    cairo_t* cr = cairo_create(image_.get());
    {
        HostCanvas canvas(cr);
        canvas.FillRect(Rect{0, 0, size_.cx, size_.cy}, 0xFFFFFFFF);
        kit::RenderWindow(handler_, canvas);
    }
    cairo_destroy(cr);
    dirty_ = Rect{};
    Present();
    return EncodePng(image_.get());
}

}  // namespace kyt::kit::host
