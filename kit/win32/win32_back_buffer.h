// The window's back buffer: a DIB section of the client size in a memory DC. A paint
// draws into it and then copies the dirty part to the screen in one blit, so the window
// never shows a half-drawn state.
#pragma once

#include "kit/geometry.h"
#include "kit/win32/win32_api.h"

namespace kyt::kit::win32 {

class BackBuffer {
  public:
    BackBuffer() = default;
    ~BackBuffer();
    BackBuffer(const BackBuffer&) = delete;
    BackBuffer& operator=(const BackBuffer&) = delete;

    // The memory DC with a buffer of `size` selected (made anew when the size changed);
    // null when GDI cannot make one.
    HDC Prepare(HDC screen, Size size);

  private:
    void Release();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    Size size_;
};

}  // namespace kyt::kit::win32
