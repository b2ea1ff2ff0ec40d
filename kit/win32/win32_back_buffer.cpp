/*
 * Keeps one memory DC and its bitmap between paints and replaces the pair when the size changes. A
 * failure at any step releases what was made, so the next Prepare starts afresh.
 */
#include "kit/win32/win32_back_buffer.h"

#include "kit/win32/win32_picture.h"

namespace kyt::kit::win32 {

BackBuffer::~BackBuffer() {
    Release();
}

void BackBuffer::Release() {
    if (dc_ != nullptr) {
        // GDI does not delete a bitmap that is still selected into a DC, so the original goes back
        // first.
        SelectObject(dc_, original_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) {
        DeleteObject(bitmap_);
    }
    dc_ = nullptr;
    bitmap_ = nullptr;
    original_ = nullptr;
    size_ = Size{};
}

HDC BackBuffer::Prepare(HDC screen, Size size) {
    if (size.cx <= 0 || size.cy <= 0) {
        return nullptr;
    }
    if (dc_ != nullptr && size.cx == size_.cx && size.cy == size_.cy) {
        return dc_;
    }
    Release();
    void* bits = nullptr;
    bitmap_ = CreateDib(size.cx, size.cy, &bits);
    dc_ = bitmap_ != nullptr ? CreateCompatibleDC(screen) : nullptr;
    if (dc_ == nullptr) {
        Release();
        return nullptr;
    }
    original_ = SelectObject(dc_, bitmap_);
    size_ = size;
    return dc_;
}

}  // namespace kyt::kit::win32
