// A canvas that records what is drawn, one line per call, in window coordinates:
//   fill L,T,R,B #AARRGGBB
//   picture NAME L,T,R,B            (the fake picture's name, the destination)
//   text L,T,R,B "TEXT" font=ID color=#AARRGGBB format=N
#pragma once

#include <string>
#include <vector>

#include "kit/platform.h"

namespace kyt::kit::testing {

std::string RectText(const Rect& rect);

class RecordingCanvas : public Canvas {
  public:
    void FillRect(const Rect& rect, Color color) override;
    void DrawPicture(const Picture& picture, const Rect& source, const Rect& dest) override;
    void DrawText(const Rect& rect, std::u16string_view text, const FontSpec& font, Color color,
                  unsigned format) override;
    // Eight pixels per UTF-16 unit.
    int MeasureText(std::u16string_view text, const FontSpec& font) override;
    void PushClip(const Rect& rect) override { clips.push_back(rect); }
    void PopClip() override { clips.pop_back(); }

    // The recorded lines that start with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const;

    std::vector<std::string> lines;
    std::vector<Rect> clips;
};

}  // namespace kyt::kit::testing
