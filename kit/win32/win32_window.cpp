#include "kit/win32/win32_window.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "kit/win32/win32_canvas.h"
#include "kit/win32/win32_messages.h"
#include "platform/utf8.h"

namespace kyt::kit::win32 {
namespace {

// Windows of this thread whose HWND is gone, kept until no call of theirs is on the stack.
std::vector<std::unique_ptr<Win32Window>>& GoneWindows() {
    thread_local std::vector<std::unique_ptr<Win32Window>> gone;
    return gone;
}

HINSTANCE OwnModule() {
    return GetModuleHandleW(nullptr);
}

// One class per class name; registering a name twice is no fault.
bool RegisterWindowClass(const std::u16string& name, WNDPROC procedure) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = procedure;
    wc.hInstance = OwnModule();
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = Wide(name);
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// An elevated program (the installer always is) gets no drops from the user's Explorer
// unless the drop's messages may pass between the integrity levels (Windows Vista on).
// Looked up at run time: Windows XP and Server 2003 have no such filter, and need none.
void LetDropsThrough(HWND hwnd, bool accept) {
    using Filter = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    static const auto filter = reinterpret_cast<Filter>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "ChangeWindowMessageFilterEx")));
    if (filter == nullptr) {
        return;
    }
    constexpr DWORD kAllow = 1;               // MSGFLT_ALLOW
    constexpr DWORD kReset = 0;               // MSGFLT_RESET
    constexpr UINT kCopyGlobalData = 0x0049;  // WM_COPYGLOBALDATA, the drop's own data
    for (UINT id : {static_cast<UINT>(WM_DROPFILES), kCopyGlobalData}) {
        filter(hwnd, id, accept ? kAllow : kReset, nullptr);
    }
}

kit::Message Plain(uint32_t id) {
    kit::Message message;
    message.id = id;
    return message;
}

}  // namespace

Win32Window* Win32Window::Create(kit::WindowHandler& handler, const kit::WindowParams& params) {
    const std::u16string className = os::Utf8ToUtf16(params.className);
    if (!RegisterWindowClass(className, &Win32Window::Procedure)) {
        return nullptr;
    }
    auto* window = new Win32Window(handler);
    const int width = params.size.cx > 0 ? params.size.cx : CW_USEDEFAULT;
    const int height = params.size.cy > 0 ? params.size.cy : CW_USEDEFAULT;
    HWND hwnd = CreateWindowExW(params.exStyle, Wide(className), Wide(params.title), params.style,
                                CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                                HandleOf(params.parent), nullptr, OwnModule(), window);
    if (hwnd == nullptr) {
        // Refused before WM_NCCREATE reached the window: nothing of it is in use.
        if (window->hwnd_ == nullptr) {
            delete window;
        }
        return nullptr;
    }
    return window;
}

void Win32Window::FreeGoneWindows() {
    GoneWindows().clear();
}

LRESULT CALLBACK Win32Window::Procedure(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam) {
    if (id == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* window = static_cast<Win32Window*>(create->lpCreateParams);
        window->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        window->handler_.Attach(*window);
        return DefWindowProcW(hwnd, id, wParam, lParam);
    }
    auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr) {
        return DefWindowProcW(hwnd, id, wParam, lParam);
    }
    return window->OnMessage(id, wParam, lParam);
}

LRESULT Win32Window::OnMessage(UINT id, WPARAM wParam, LPARAM lParam) {
    switch (id) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the paint covers every pixel from the back buffer
        case WM_NCDESTROY:
            OnNcDestroy();
            return 0;
        case WM_DROPFILES:
            return handler_.HandleMessage(TakeDrop(reinterpret_cast<HDROP>(wParam)));
        case WM_MOUSEMOVE:
            TrackLeave();
            break;
        case WM_MOUSELEAVE:
            trackingLeave_ = false;
            break;
        default:
            break;
    }
    if (!KitHandles(id)) {
        return DefWindowProcW(hwnd_, id, wParam, lParam);
    }
    return handler_.HandleMessage(ToKit(hwnd_, id, wParam, lParam));
}

void Win32Window::OnNcDestroy() {
    handler_.HandleMessage(Plain(kWmNcDestroy));
    DefWindowProcW(hwnd_, WM_NCDESTROY, 0, 0);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    gone_ = true;
    GoneWindows().emplace_back(this);
    handler_.FinalMessage();  // the handler may delete itself: touch it no more
}

// WM_MOUSELEAVE comes only when asked for, once per entry of the pointer.
void Win32Window::TrackLeave() {
    if (trackingLeave_) {
        return;
    }
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    trackingLeave_ = TrackMouseEvent(&track) != FALSE;
}

void Win32Window::Paint() {
    PAINTSTRUCT ps{};
    HDC screen = BeginPaint(hwnd_, &ps);
    const Size size = ClientSize();
    const Rect dirty =
        Rect{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom}.Intersect(
            Rect{0, 0, size.cx, size.cy});
    HDC buffer = dirty.Empty() ? nullptr : buffer_.Prepare(screen, size);
    if (buffer != nullptr) {
        {
            Win32Canvas canvas(buffer, fonts_);
            canvas.PushClip(dirty);
            canvas.FillRect(dirty, 0xFFFFFFFF);  // the window's own background
            handler_.Paint(canvas, dirty);
        }
        BitBlt(screen, dirty.left, dirty.top, dirty.Width(), dirty.Height(), buffer, dirty.left,
               dirty.top, SRCCOPY);
    }
    EndPaint(hwnd_, &ps);
}

kit::WindowId Win32Window::Id() const {
    return reinterpret_cast<kit::WindowId>(hwnd_);
}

uint32_t Win32Window::Style() const {
    return static_cast<uint32_t>(GetWindowLongW(hwnd_, GWL_STYLE));
}

void Win32Window::SetStyle(uint32_t style) {
    SetWindowLongW(hwnd_, GWL_STYLE, static_cast<LONG>(style));
    // The frame is worked out again only when asked.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Size Win32Window::ClientSize() const {
    RECT client{};
    GetClientRect(hwnd_, &client);
    return Size{client.right - client.left, client.bottom - client.top};
}

void Win32Window::SetClientSize(Size size) {
    RECT outer{0, 0, size.cx, size.cy};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(hwnd_, GWL_EXSTYLE)));
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The middle of the work area of the window's monitor (the taskbar left out), and never
// above or left of it.
void Win32Window::CenterOnMonitor() {
    RECT window{};
    GetWindowRect(hwnd_, &window);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
        return;
    }
    const RECT& work = monitor.rcWork;
    const LONG width = window.right - window.left;
    const LONG height = window.bottom - window.top;
    const LONG x = std::max(work.left, work.left + (work.right - work.left - width) / 2);
    const LONG y = std::max(work.top, work.top + (work.bottom - work.top - height) / 2);
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32Window::Show(bool show) {
    ShowWindow(hwnd_, show ? SW_SHOWNORMAL : SW_HIDE);
}

void Win32Window::Minimize() {
    ShowWindow(hwnd_, SW_MINIMIZE);
}

void Win32Window::Invalidate(const Rect& rect) {
    if (rect.Empty()) {
        InvalidateRect(hwnd_, nullptr, FALSE);
        return;
    }
    const RECT part{rect.left, rect.top, rect.right, rect.bottom};
    InvalidateRect(hwnd_, &part, FALSE);
}

bool Win32Window::SetSmallIcon(int resourceId) {
    // Shared: the system frees it with the module, the window never has to.
    HANDLE icon =
        LoadImageW(OwnModule(), MAKEINTRESOURCEW(resourceId), IMAGE_ICON,
                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    if (icon == nullptr) {
        return false;
    }
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    return true;
}

void Win32Window::AcceptFiles(bool accept) {
    DragAcceptFiles(hwnd_, accept ? TRUE : FALSE);
    LetDropsThrough(hwnd_, accept);
}

void Win32Window::SetCapture(bool capture) {
    if (capture) {
        ::SetCapture(hwnd_);
    } else if (GetCapture() == hwnd_) {
        ReleaseCapture();
    }
}

void Win32Window::Destroy() {
    // Once gone, the handle may already name another window.
    if (!gone_) {
        DestroyWindow(hwnd_);
    }
}

intptr_t Win32Window::DefaultHandling(const Message& message) {
    if (message.id == WM_DROPFILES) {
        return 0;  // the drop was released when its paths were taken
    }
    return DefWindowProcW(hwnd_, message.id, message.wParam, ToWindowsLParam(hwnd_, message));
}

}  // namespace kyt::kit::win32
