// What a platform (kit/host: cairo, pango, X11 and off-screen; kit/win32: GDI/GDI+) gives
// the kit: drawing, picture decoding and native windows with their message loop. Layout,
// hit testing, focus, notifications and automation are the kit's shared code above it.
//
// Threads: a window and its controls belong to the thread that created it. Only
// Platform::PostMessage/SendMessage may be called from other threads.
//
// <windows.h> makes macros of PostMessage, SendMessage and DrawText: a win32 source that
// includes it undefines those three before it includes a kit header.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kit/geometry.h"
#include "kit/messages.h"
#include "platform/seam.h"

namespace kyt::kit {

class PaintManager;
class NativeWindow;

// A decoded picture, owned by the paint manager's cache.
class Picture {
  public:
    virtual ~Picture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// A font of the skin (<Font id=.. name=.. size=.. bold=..>). `size` is in pixels, as the
// toolkit's skins mean it (the character height). `id` lets a platform cache its handles;
// -1 for the default font.
struct FontSpec {
    int id = -1;
    std::string face;  // UTF-8, e.g. "微软雅黑"
    int size = 12;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

// Text format bits of Canvas::DrawText (the DT_* values DrawTextW takes).
constexpr unsigned kTextLeft = 0x0000;
constexpr unsigned kTextCenter = 0x0001;
constexpr unsigned kTextRight = 0x0002;
constexpr unsigned kTextTop = 0x0000;
constexpr unsigned kTextVCenter = 0x0004;
constexpr unsigned kTextBottom = 0x0008;
constexpr unsigned kTextSingleLine = 0x0020;
constexpr unsigned kTextEndEllipsis = 0x8000;

// One paint pass, in window coordinates. The kit draws back to front; clips nest.
class Canvas {
  public:
    virtual ~Canvas() = default;
    virtual void FillRect(const Rect& rect, Color color) = 0;
    // The `source` part of the picture (in its pixels) scaled into `dest`, alpha blended.
    virtual void DrawPicture(const Picture& picture, const Rect& source, const Rect& dest) = 0;
    virtual void DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font,
                          Color color, unsigned format) = 0;
    // Advance width of `text` in `font` (the edit places its caret with it).
    virtual int MeasureText(std::u16string_view text, const FontSpec& font) = 0;
    virtual void PushClip(const Rect& rect) = 0;  // intersected with the current clip
    virtual void PopClip() = 0;
};

// The kit's side of a native window: every message of the window arrives here, on the
// window's thread. WindowImplBase implements it.
class WindowHandler {
  public:
    virtual ~WindowHandler() = default;
    // First call: the native window exists (before kWmCreate arrives).
    virtual void Attach(NativeWindow& window) = 0;
    virtual intptr_t HandleMessage(const Message& message) = 0;
    // The window's client area needs drawing; `dirty` is the part that must be drawn.
    virtual void Paint(Canvas& canvas, const Rect& dirty) = 0;
    // Last call, after kWmNcDestroy: the native window is gone. The handler may delete
    // itself; the platform frees its NativeWindow after this returns.
    virtual void FinalMessage() = 0;
    // The controls, for automation (kit/automation.h).
    virtual PaintManager& Manager() = 0;
    // Whether the window takes dropped files now (DragAcceptFiles).
    virtual bool AcceptsFiles() const = 0;
};

// An opaque id of a native window (an HWND on Windows); 0 is none. It stays safe to use
// after the window is gone: posting to it then fails.
using WindowId = uintptr_t;

// A platform window. Owned by the platform, valid until its handler's FinalMessage has
// returned. Calls on the window's thread only.
class NativeWindow {
  public:
    virtual ~NativeWindow() = default;
    virtual WindowId Id() const = 0;
    virtual uint32_t Style() const = 0;
    virtual void SetStyle(uint32_t style) = 0;
    virtual Size ClientSize() const = 0;
    virtual void SetClientSize(Size size) = 0;  // sends kWmSize
    virtual void CenterOnMonitor() = 0;
    virtual void Show(bool show) = 0;
    virtual void Minimize() = 0;
    virtual void Invalidate(const Rect& rect) = 0;  // an empty rect: the whole client area
    // Loads the program's icon resource `resourceId` at the default small size; false when
    // there is none.
    virtual bool SetSmallIcon(int resourceId) = 0;
    virtual void AcceptFiles(bool accept) = 0;  // DragAcceptFiles
    // Mouse messages keep coming to this window while the button is held outside it.
    virtual void SetCapture(bool capture) = 0;
    // DestroyWindow: sends kWmDestroy and kWmNcDestroy, then calls FinalMessage, all before
    // it returns. The caller must not touch the handler's members afterwards.
    virtual void Destroy() = 0;
    // DefWindowProc's handling of a message the kit leaves alone: kWmSysCommand (minimise,
    // restore; close sends kWmClose), kWmClose (Destroy) and the rest.
    virtual intptr_t DefaultHandling(const Message& message) = 0;
};

struct WindowParams {
    WindowId parent = 0;
    std::u16string title;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::string className;  // WindowImplBase::GetWindowClassName
    Size size{0, 0};        // 0: the platform's default; the skin sets it on creation
};

class Platform {
  public:
    virtual ~Platform() = default;
    // PNG bytes to a picture; null for bytes that are not a picture.
    virtual std::unique_ptr<Picture> DecodePicture(std::string_view bytes) = 0;
    // Creates the window: calls handler.Attach, then sends kWmCreate, both before it
    // returns. Null on failure.
    virtual NativeWindow* CreateNativeWindow(WindowHandler& handler,
                                             const WindowParams& params) = 0;
    // Any thread. False when the window is gone.
    virtual bool PostMessage(WindowId window, const Message& message) = 0;
    // Any thread: handled on the window's thread (directly when called on it); 0 when the
    // window is gone or goes before handling it.
    virtual intptr_t SendMessage(WindowId window, const Message& message) = 0;
    // The calling thread's loop: dispatches its windows' messages until a quit message,
    // then handles what is still queued and returns the quit code.
    virtual int RunMessageLoop() = 0;
    // PostQuitMessage for the calling thread.
    virtual void PostQuit(int code) = 0;
};

// The process's platform: kit/host or kit/win32 defines
// kyt::os::DefaultArea<kyt::kit::Platform>(); tests put a fake in front with
// kyt::os::ScopedArea<kyt::kit::Platform>.
inline Platform& CurrentPlatform() {
    return os::Seam<Platform>::Get();
}

}  // namespace kyt::kit
