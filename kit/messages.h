// The window messages the kit speaks. They are Windows' own numbers and meanings, so the
// win32 platform passes its messages through unchanged and the host platform makes the same
// ones; a message's coordinates and dropped paths are also given in plain fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/geometry.h"

namespace kyt::kit {

constexpr uint32_t kWmCreate = 0x0001;
constexpr uint32_t kWmDestroy = 0x0002;
constexpr uint32_t kWmSize = 0x0005;
constexpr uint32_t kWmKillFocus = 0x0008;
constexpr uint32_t kWmPaint = 0x000F;
constexpr uint32_t kWmClose = 0x0010;
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmNcDestroy = 0x0082;
constexpr uint32_t kWmNcHitTest = 0x0084;
constexpr uint32_t kWmNcLButtonDblClk = 0x00A3;
constexpr uint32_t kWmKeyDown = 0x0100;
constexpr uint32_t kWmChar = 0x0102;
constexpr uint32_t kWmSysCommand = 0x0112;
constexpr uint32_t kWmMouseMove = 0x0200;
constexpr uint32_t kWmLButtonDown = 0x0201;
constexpr uint32_t kWmLButtonUp = 0x0202;
constexpr uint32_t kWmLButtonDblClk = 0x0203;
// wParam's high word is the signed wheel delta (120 a notch, positive away from the user).
constexpr uint32_t kWmMouseWheel = 0x020A;
constexpr uint32_t kWmMouseLeave = 0x02A3;
constexpr uint32_t kWmDropFiles = 0x0233;
constexpr uint32_t kWmUser = 0x0400;

// WM_SYSCOMMAND's wParam (low four bits masked off, as Windows asks).
constexpr uintptr_t kScMinimize = 0xF020;
constexpr uintptr_t kScMaximize = 0xF030;
constexpr uintptr_t kScClose = 0xF060;
constexpr uintptr_t kScRestore = 0xF120;

// WM_NCHITTEST's results.
constexpr intptr_t kHtClient = 1;
constexpr intptr_t kHtCaption = 2;

// Virtual keys of WM_KEYDOWN's wParam that the edit and the list handle.
constexpr uintptr_t kVkBack = 0x08;
constexpr uintptr_t kVkTab = 0x09;
constexpr uintptr_t kVkReturn = 0x0D;
constexpr uintptr_t kVkEnd = 0x23;
constexpr uintptr_t kVkHome = 0x24;
constexpr uintptr_t kVkLeft = 0x25;
constexpr uintptr_t kVkUp = 0x26;
constexpr uintptr_t kVkRight = 0x27;
constexpr uintptr_t kVkDown = 0x28;
constexpr uintptr_t kVkDelete = 0x2E;

// Window style bits (CreateWindowEx's dwStyle).
constexpr uint32_t kWsOverlappedWindow = 0x00CF0000;
constexpr uint32_t kWsCaption = 0x00C00000;
constexpr uint32_t kWsThickFrame = 0x00040000;
constexpr uint32_t kWsVisible = 0x10000000;
constexpr uint32_t kWsClipChildren = 0x02000000;
constexpr uint32_t kWsClipSiblings = 0x04000000;

struct Message {
    uint32_t id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // Mouse messages and WM_NCHITTEST: the point in client coordinates (lParam packs the
    // same point as Windows does: x in the low 16 bits, y in the high 16).
    Point point;
    // WM_DROPFILES: the dropped items as Windows paths, in the order given. The platform
    // has already released the drop (DragFinish); wParam is 0.
    std::vector<std::u16string> paths;
};

// A message at a point, with lParam packed as Windows packs it.
Message PointMessage(uint32_t id, Point point, uintptr_t wParam = 0);
// kWmMouseWheel at a point with `delta` in wParam's high word, as Windows packs it.
Message WheelMessage(Point point, int delta);
// The signed delta of a kWmMouseWheel wParam.
int WheelDelta(uintptr_t wParam);

}  // namespace kyt::kit
