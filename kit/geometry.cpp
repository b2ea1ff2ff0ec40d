/*
 * Overlap and padding arithmetic for rectangles.
 */
#include "kit/geometry.h"

#include <algorithm>

namespace kyt::kit {

Rect Rect::Intersect(const Rect& other) const {
    Rect r{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
           std::min(bottom, other.bottom)};
    // Rects that do not overlap all give the zero rect, not negative sizes.
    if (r.Empty()) {
        return Rect{};
    }
    return r;
}

// Nothing is clamped: width 10 with padding 6 on both sides gives -2, which counts as Empty().
Rect Rect::Deflate(const Rect& padding) const {
    return {left + padding.left, top + padding.top, right - padding.right, bottom - padding.bottom};
}

}  // namespace kyt::kit
