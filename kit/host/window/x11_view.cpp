/*
 * Opens a connection to the X server for each view, with one window and a cairo surface that draws
 * on it. The public calls that change the window end with a flush, since Xlib buffers requests.
 * Input comes through TakeEvents, which hands each X event to Translate, and that adds at most one
 * ViewEvent for it. Press history and drag state last between calls: BeginCaptionDrag, called for
 * a reported press, changes how the motion after it is treated.
 */
#include "kit/host/window/x11_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <unistd.h>

#include <cstdlib>

namespace kyt::kit::host {

struct X11View::State {
    Display* display = nullptr;
    Window window = 0;
    Atom wmDelete = 0;
    cairo_surface_t* surface = nullptr;
    int width = 0;
    int height = 0;
    bool dragging = false;
    // The pointer at the press and, below, the window's corner at that time, both in screen
    // coordinates; motion moves the corner by the pointer's distance from here.
    int dragRootX = 0;
    int dragRootY = 0;
    int dragWindowX = 0;
    int dragWindowY = 0;
    Time lastPress = 0;
    // Far from where a press lands, so the first one finds no partner: a press at x 0 is 100 away,
    // over the slop of 4.
    int lastPressX = -100;
    int lastPressY = -100;
};

namespace {

constexpr Time kDoubleClickMs = 500;
constexpr int kDoubleClickSlop = 4;
constexpr int kWheelNotch = 120;  // WHEEL_DELTA

// No title bar or frame: the skin draws its own caption.
void RemoveDecorations(Display* display, Window window) {
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Format 32 data goes to Xlib as an array of long, even where a long has 64 bits, so the
    // element type must stay.
    long value[5] = {2, 0, 0, 0, 0};  // flags: decorations given; decorations: none
    XChangeProperty(display, window, hints, hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(value), 5);
}

// Windows virtual-key codes of the keys an edit handles; 0 for the others.
uint32_t VirtualKeyOf(KeySym sym) {
    switch (sym) {
        case XK_BackSpace:
            return 0x08;
        case XK_Tab:
            return 0x09;
        case XK_Return:
        case XK_KP_Enter:
            return 0x0D;
        case XK_Escape:
            return 0x1B;
        case XK_End:
            return 0x23;
        case XK_Home:
            return 0x24;
        case XK_Left:
            return 0x25;
        case XK_Up:
            return 0x26;
        case XK_Right:
            return 0x27;
        case XK_Down:
            return 0x28;
        case XK_Delete:
            return 0x2E;
        default:
            return 0;
    }
}

// The character a key types, as a code point; 0 for none.
uint32_t CharacterOf(KeySym sym) {
    // Keysyms in the Latin-1 ranges equal their code points; the control codes from 0x7F to 0x9F
    // are left out.
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) {
        return static_cast<uint32_t>(sym);
    }
    // The top byte marks this form and the low 24 bits hold the code point: 0x010020AC gives
    // 0x20AC, the euro sign.
    if ((sym & 0xFF000000) == 0x01000000) {
        // Keysyms of Unicode characters; one that names no character types nothing.
        const auto c = static_cast<uint32_t>(sym & 0x00FFFFFF);
        return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF) ? c : 0;
    }
    return 0;
}

}  // namespace

X11View::X11View(std::unique_ptr<State> state) : state_(std::move(state)) {}

X11View::~X11View() {
    // The surface refers to the window and the window to the connection, so they must go in this
    // order.
    cairo_surface_destroy(state_->surface);
    XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
}

std::unique_ptr<X11View> X11View::Open(int width, int height, const std::string& titleUtf8) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->display = XOpenDisplay(name);
    if (state->display == nullptr) {
        return nullptr;
    }
    Display* d = state->display;
    const int screen = DefaultScreen(d);
    state->width = width;
    state->height = height;
    state->window = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0,
                                        static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        0, BlackPixel(d, screen), WhitePixel(d, screen));
    XSelectInput(d, state->window,
                 ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                     KeyPressMask | LeaveWindowMask | StructureNotifyMask);
    // With this protocol registered, the window manager sends a client message on close, which
    // Translate reports as kClose, instead of cutting the connection.
    state->wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, state->window, &state->wmDelete, 1);
    RemoveDecorations(d, state->window);
    // Tools find the window by its process, as on a desktop.
    const long pid = static_cast<long>(getpid());
    XChangeProperty(d, state->window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    // XCreateSimpleWindow takes its visual from the root window, which uses the screen's default
    // visual, so the surface must be given that one.
    state->surface =
        cairo_xlib_surface_create(d, state->window, DefaultVisual(d, screen), width, height);
    std::unique_ptr<X11View> view(new X11View(std::move(state)));
    view->SetTitle(titleUtf8);
    return view;
}

int X11View::ConnectionFd() const {
    return ConnectionNumber(state_->display);
}

void X11View::SetTitle(const std::string& titleUtf8) {
    Display* d = state_->display;
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(titleUtf8.c_str());
    const int size = static_cast<int>(titleUtf8.size());
    // The title is set twice: current window managers read _NET_WM_NAME, and those that know only
    // the older property read WM_NAME.
    XChangeProperty(d, state_->window, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8,
                    PropModeReplace, bytes, size);
    XChangeProperty(d, state_->window, XA_WM_NAME, utf8, 8, PropModeReplace, bytes, size);
    XFlush(d);
}

void X11View::Show() {
    XMapRaised(state_->display, state_->window);
    XFlush(state_->display);
}

void X11View::Hide() {
    XUnmapWindow(state_->display, state_->window);
    XFlush(state_->display);
}

void X11View::Minimise() {
    XIconifyWindow(state_->display, state_->window, DefaultScreen(state_->display));
    XFlush(state_->display);
}

void X11View::Resize(int width, int height) {
    state_->width = width;
    state_->height = height;
    XResizeWindow(state_->display, state_->window, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    // cairo does not learn of a size change from X; without this call drawing would stay clipped
    // to the old size.
    cairo_xlib_surface_set_size(state_->surface, width, height);
    XFlush(state_->display);
}

void X11View::Centre(int width, int height) {
    Display* d = state_->display;
    const int screen = DefaultScreen(d);
    XMoveWindow(d, state_->window, (DisplayWidth(d, screen) - width) / 2,
                (DisplayHeight(d, screen) - height) / 2);
    XFlush(d);
}

void X11View::Present(cairo_surface_t* image) {
    cairo_t* cr = cairo_create(state_->surface);
    // SOURCE replaces the window's pixels, alpha included, instead of blending the image over what
    // was there.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(state_->surface);
    XFlush(state_->display);
}

void X11View::BeginCaptionDrag(const ViewEvent& press) {
    // Where the window's corner is on the screen: the pointer less its place in the window.
    state_->dragRootX = press.rootX;
    state_->dragRootY = press.rootY;
    state_->dragWindowX = press.rootX - press.x;
    state_->dragWindowY = press.rootY - press.y;
    state_->dragging = true;
}

std::vector<ViewEvent> X11View::TakeEvents() {
    std::vector<ViewEvent> events;
    // XPending also sends buffered requests when no event is queued, which covers the window moves
    // that Translate makes without a flush.
    while (XPending(state_->display) > 0) {
        XEvent event;
        XNextEvent(state_->display, &event);
        Translate(&event, events);
        // A press may begin a caption drag, which decides what the motion behind it means:
        // it is handled before the next event is read.
        if (event.type == ButtonPress && event.xbutton.button == Button1) {
            break;
        }
    }
    return events;
}

void X11View::Translate(void* xevent, std::vector<ViewEvent>& out) {
    XEvent& e = *static_cast<XEvent*>(xevent);
    State& s = *state_;
    switch (e.type) {
        case Expose:
            // A count above 0 means that more exposes of the same series follow. An expose
            // directly after another is dropped too, since Present copies the whole picture; one
            // that follows other input is kept.
            if (e.xexpose.count == 0 &&
                (out.empty() || out.back().kind != ViewEvent::Kind::kExpose)) {
                out.push_back({ViewEvent::Kind::kExpose});
            }
            break;
        case ButtonPress: {
            if (e.xbutton.button == Button4 || e.xbutton.button == Button5) {
                // X gives each notch of the wheel as a press of button 4 (up) or 5 (down).
                ViewEvent wheel{ViewEvent::Kind::kWheel, e.xbutton.x, e.xbutton.y};
                wheel.wheel = e.xbutton.button == Button4 ? kWheelNotch : -kWheelNotch;
                out.push_back(wheel);
                break;
            }
            if (e.xbutton.button != Button1) {
                break;
            }
            // Time, x and y must each be close: after a press at (10, 10) and time 1000, one at
            // (14, 10) and time 1499 makes a pair, while x 15 or time 1500 does not.
            const bool twice = e.xbutton.time - s.lastPress < kDoubleClickMs &&
                               std::abs(e.xbutton.x - s.lastPressX) <= kDoubleClickSlop &&
                               std::abs(e.xbutton.y - s.lastPressY) <= kDoubleClickSlop;
            // A pair uses up both presses: presses at 1000 and 1300 make a double click and store
            // 0, so one at 1500 is 1500 away and counts as a single press.
            s.lastPress = twice ? 0 : e.xbutton.time;
            s.lastPressX = e.xbutton.x;
            s.lastPressY = e.xbutton.y;
            ViewEvent press{twice ? ViewEvent::Kind::kDoubleClick : ViewEvent::Kind::kMouseDown,
                            e.xbutton.x, e.xbutton.y};
            press.rootX = e.xbutton.x_root;
            press.rootY = e.xbutton.y_root;
            out.push_back(press);
            break;
        }
        case ButtonRelease:
            if (e.xbutton.button == Button1) {
                s.dragging = false;
                out.push_back({ViewEvent::Kind::kMouseUp, e.xbutton.x, e.xbutton.y});
            }
            break;
        case MotionNotify:
            if (s.dragging) {
                // With the press at (500, 300) and the corner at (480, 290), motion to (530, 310)
                // puts the corner at (510, 300). Screen coordinates are used because those within
                // the window shift as it moves.
                XMoveWindow(s.display, s.window, s.dragWindowX + e.xmotion.x_root - s.dragRootX,
                            s.dragWindowY + e.xmotion.y_root - s.dragRootY);
            } else {
                out.push_back({ViewEvent::Kind::kMouseMove, e.xmotion.x, e.xmotion.y});
            }
            break;
        case LeaveNotify:
            // The pointer can outrun the window during a drag, and that is not reported as leaving
            // it.
            if (!s.dragging) {
                out.push_back({ViewEvent::Kind::kMouseLeave});
            }
            break;
        case KeyPress: {
            KeySym sym = 0;
            char ignored[8];
            XLookupString(&e.xkey, ignored, sizeof ignored, &sym, nullptr);
            if (const uint32_t key = VirtualKeyOf(sym); key != 0) {
                out.push_back({ViewEvent::Kind::kKeyDown, 0, 0, key});
            } else if (const uint32_t c = CharacterOf(sym); c != 0) {
                out.push_back({ViewEvent::Kind::kChar, 0, 0, 0, c});
            }
            break;
        }
        case ClientMessage:
            // Only the request is reported; the X window stays until the view is destroyed.
            if (static_cast<Atom>(e.xclient.data.l[0]) == s.wmDelete) {
                out.push_back({ViewEvent::Kind::kClose});
            }
            break;
        default:
            break;
    }
}

}  // namespace kyt::kit::host
