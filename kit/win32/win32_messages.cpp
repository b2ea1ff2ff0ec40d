/*
 * Translates between window messages and the kit's Message in both directions. KitHandles picks
 * the messages to translate, ToKit or TakeDrop builds the kit's form, and ToWindowsLParam packs
 * the point back for default handling. InScreenCoordinates decides for both directions which
 * messages need their point converted, so the two must keep sharing it.
 */
#include "kit/win32/win32_messages.h"

namespace kyt::kit::win32 {
namespace {

constexpr UINT kWmNcMouseFirst = 0x00A0;  // WM_NCMOUSEMOVE
constexpr UINT kWmNcMouseLast = 0x00AD;   // WM_NCXBUTTONDBLCLK
constexpr UINT kWmMouseFirst = 0x0200;
constexpr UINT kWmMouseLast = 0x020D;  // WM_XBUTTONDBLCLK (the wheels are screen based)

// The wheel comes with the pointer in screen coordinates too.
bool InScreenCoordinates(UINT id) {
    return id == WM_NCHITTEST || id == WM_MOUSEWHEEL ||
           (id >= kWmNcMouseFirst && id <= kWmNcMouseLast);
}

bool ClientMouse(UINT id) {
    return id >= kWmMouseFirst && id <= kWmMouseLast && id != WM_MOUSEWHEEL && id != WM_MOUSEHWHEEL;
}

// The signed x and y packed into lParam (GET_X_LPARAM / GET_Y_LPARAM).
POINT Unpack(LPARAM lParam) {
    // The casts to short keep the sign: a low word of 0xFFF6 is x = -10, as on a monitor left of
    // the primary one.
    const auto bits = static_cast<DWORD_PTR>(lParam);
    return POINT{static_cast<short>(bits & 0xFFFF), static_cast<short>((bits >> 16) & 0xFFFF)};
}

kit::Message Plain(UINT id, WPARAM wParam, LPARAM lParam) {
    kit::Message message;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

}  // namespace

bool KitHandles(UINT id) {
    switch (id) {
        case WM_CREATE:
        case WM_DESTROY:
        case WM_SIZE:
        case WM_KILLFOCUS:
        case WM_CLOSE:
        case WM_NCHITTEST:
        case WM_NCLBUTTONDBLCLK:
        case WM_KEYDOWN:
        case WM_CHAR:
        case WM_SYSCOMMAND:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSELEAVE:
        case WM_MOUSEWHEEL:
        case WM_DROPFILES:
            return true;
        default:
            return id >= WM_USER;  // the programs' own messages (the installer's 6690)
    }
}

kit::Message ToKit(HWND window, UINT id, WPARAM wParam, LPARAM lParam) {
    if (InScreenCoordinates(id)) {
        POINT point = Unpack(lParam);
        ScreenToClient(window, &point);
        return kit::PointMessage(id, kit::Point{point.x, point.y}, wParam);
    }
    kit::Message message = Plain(id, wParam, lParam);
    if (ClientMouse(id)) {
        const POINT point = Unpack(lParam);
        message.point = kit::Point{point.x, point.y};
    }
    return message;
}

kit::Message TakeDrop(HDROP drop) {
    kit::Message message = Plain(WM_DROPFILES, 0, 0);
    // Index 0xFFFFFFFF asks for the number of files instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // The length leaves out the terminating null. The call below passes length + 1, and that
        // null lands on the string's own terminator.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::u16string path(length, u'\0');
        DragQueryFileW(drop, i, reinterpret_cast<wchar_t*>(path.data()), length + 1);
        message.paths.push_back(std::move(path));
    }
    // Frees the drop's memory, so it must follow the last query.
    DragFinish(drop);
    return message;
}

LPARAM ToWindowsLParam(HWND window, const kit::Message& message) {
    if (!InScreenCoordinates(message.id)) {
        return message.lParam;
    }
    POINT point{message.point.x, message.point.y};
    ClientToScreen(window, &point);
    // Narrowing to WORD first keeps a negative x from spilling its sign bits into y: (-10, 20)
    // packs to 0x0014FFF6.
    const auto x = static_cast<DWORD>(static_cast<WORD>(point.x));
    const auto y = static_cast<DWORD>(static_cast<WORD>(point.y));
    return static_cast<LPARAM>(y << 16 | x);
}

}  // namespace kyt::kit::win32
