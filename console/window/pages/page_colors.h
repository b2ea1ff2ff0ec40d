// The console's text colours, and the one way its pages set a label.
#pragma once

#include <string>
#include <utility>

#include "kit/controls/label.h"

namespace kyt::console {

inline constexpr kit::Color kTextColor = 0xFF333333;
inline constexpr kit::Color kGoodColor = 0xFF1E8E3E;
inline constexpr kit::Color kBadColor = 0xFFD93025;
inline constexpr kit::Color kRecordedColor = 0xFFE37400;  // let through, but recorded
inline constexpr kit::Color kQuietColor = 0xFF999999;

inline void SetLabel(kit::Label* label, std::u16string text, kit::Color color = kTextColor) {
    label->SetTextColor(color);
    label->SetText(std::move(text));
}

}  // namespace kyt::console
