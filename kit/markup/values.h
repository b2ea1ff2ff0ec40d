// Attribute values of the skin markup: integers, booleans, rects, sizes, colours and
// picture descriptors. Every reader is strict: the whole value must read, or false.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/geometry.h"

namespace kyt::kit {

// The value of one decimal or (with `hex`) hexadecimal digit; -1 for any other character.
int DigitValue(char c, bool hex);

bool ParseInt(std::string_view text, int& value);      // decimal, optional '-', |v| < 2^24
bool ParseBool(std::string_view text, bool& value);    // "true" / "false"
bool ParseRect(std::string_view text, Rect& rect);     // "l,t,r,b"
bool ParseSize(std::string_view text, Size& size);     // "w,h", both >= 0
bool ParseColor(std::string_view text, Color& color);  // #AARRGGBB, #RRGGBB, 0xAARRGGBB

// A picture attribute: a plain archive name, or "file='..' source='l,t,r,b' dest='l,t,r,b'".
struct ImageSpec {
    std::string file;
    std::optional<Rect> source;  // in the picture's pixels; none: all of it
    std::optional<Rect> dest;    // relative to the control's top-left; none: the control
};
bool ParseImage(std::string_view text, ImageSpec& image);

}  // namespace kyt::kit
