/*
 * Turns fills, pictures and texts into strings that a test can compare directly. Each call appends
 * to `lines`, so their order is the drawing order, and Lines picks out one kind by its prefix.
 * Rectangles and colours go through shared helpers, which keeps the format the same for each kind
 * of call.
 */
#include "kit/tests/recording_canvas.h"

#include <cstdio>

#include "kit/tests/fake_platform.h"
#include "platform/utf8.h"

namespace kyt::kit::testing {

std::string RectText(const Rect& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

namespace {

std::string ColorText(Color color) {
    char text[16];
    // Zero-padded to eight digits, so a colour with alpha 0 keeps its full width; with '#' and the
    // terminator it needs 10 of the 16 chars.
    std::snprintf(text, sizeof text, "#%08X", color);
    return text;
}

}  // namespace

void RecordingCanvas::FillRect(const Rect& rect, Color color) {
    lines.push_back("fill " + RectText(rect) + " " + ColorText(color));
}

void RecordingCanvas::DrawPicture(const Picture& picture, const Rect&, const Rect& dest) {
    // A picture of another type is recorded as "?" instead of failing.
    const auto* fake = dynamic_cast<const FakePicture*>(&picture);
    lines.push_back("picture " + (fake != nullptr ? fake->Name() : std::string("?")) + " " +
                    RectText(dest));
}

void RecordingCanvas::DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font,
                               Color color, unsigned format) {
    lines.push_back("text " + RectText(rect) + " \"" + os::Utf16ToUtf8(text) +
                    "\" font=" + std::to_string(font.id) + " color=" + ColorText(color) +
                    " format=" + std::to_string(format));
}

int RecordingCanvas::MeasureText(std::u16string_view text, const FontSpec&) {
    return static_cast<int>(text.size()) * 8;
}

std::vector<std::string> RecordingCanvas::Lines(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        // A line shorter than the prefix does not match; an empty prefix matches each line.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

}  // namespace kyt::kit::testing
