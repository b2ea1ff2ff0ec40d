// The on-screen side of a host window when DISPLAY is set: an undecorated X11 window that
// shows the window's off-screen image (the image stays the source of truth; exposes and
// invalidations copy it across) and turns X input into plain events. Caption dragging
// moves the X window itself, since a server without a window manager moves nothing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyt::kit::host {

struct ViewEvent {
    enum class Kind {
        kExpose,
        kMouseMove,
        kMouseDown,
        kMouseUp,
        kDoubleClick,
        kMouseLeave,
        kWheel,    // `wheel` holds the delta as Windows gives it (120 a notch, + away)
        kKeyDown,  // `key` holds a Windows virtual-key code
        kChar,     // `character` holds a UTF-32 code point
        kClose,    // the window manager's close: the system close command
    };
    Kind kind = Kind::kExpose;
    int x = 0;
    int y = 0;
    uint32_t key = 0;
    uint32_t character = 0;
    int rootX = 0;  // the pointer on the screen (mouse events)
    int rootY = 0;
    int wheel = 0;
};

class X11View {
  public:
    // Null when DISPLAY is not set or the display cannot be opened.
    static std::unique_ptr<X11View> Open(int width, int height, const std::string& titleUtf8);
    ~X11View();
    X11View(const X11View&) = delete;
    X11View& operator=(const X11View&) = delete;

    // Readable when X events wait; part of the window loop's poll.
    int ConnectionFd() const;

    void SetTitle(const std::string& titleUtf8);
    void Show();
    void Hide();
    void Minimise();
    void Resize(int width, int height);
    // Centres the window on the screen.
    void Centre(int width, int height);
    // Copies `image` (the whole off-screen picture) onto the window.
    void Present(cairo_surface_t* image);

    // Starts moving the window with the pointer from the press `event` (in the caption
    // area); it follows until the button is released. The press's own coordinates count,
    // not where the pointer is by the time the press is handled.
    void BeginCaptionDrag(const ViewEvent& press);

    // The events that wait now up to and including the next press, translated; exposes
    // are folded into one.
    std::vector<ViewEvent> TakeEvents();

  private:
    struct State;
    explicit X11View(std::unique_ptr<State> state);
    void Translate(void* xevent, std::vector<ViewEvent>& out);
    std::unique_ptr<State> state_;
};

}  // namespace kyt::kit::host
