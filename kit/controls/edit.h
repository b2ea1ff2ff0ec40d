// A one-line text edit: a click focuses it; typed characters, backspace, delete, left,
// right, home and end change the text at the caret. Each change made by the user sends
// "textchanged"; SetText does not. A read-only or disabled edit refuses input. A password
// edit shows one '●' per character, on screen and to the automation alike.
#pragma once

#include <cstddef>
#include <string>

#include "kit/controls/label.h"

namespace kyt::kit {

class Edit : public Label {
  public:
    Edit();
    std::string_view Kind() const override { return "edit"; }

    bool IsReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);
    // maxchar="n": typing stops at n UTF-16 units (default 255).
    std::size_t MaxChars() const { return maxChars_; }
    void SetMaxChars(std::size_t count) { maxChars_ = count; }
    // In UTF-16 units, never inside a surrogate pair.
    std::size_t Caret() const { return caret_; }
    // password="true": the text is shown masked.
    bool IsPassword() const { return password_; }
    void SetPassword(bool password);
    // What the edit shows: the text, or one '●' per character of a password.
    std::u16string ShownText() const;

    void SetText(std::u16string text) override;  // caret to the end
    // Replaces the whole text as typing it would: refused (false) when read-only or
    // disabled; otherwise one "textchanged" if the text changed.
    bool TypeText(std::u16string text);

    bool SetAttribute(std::string_view name, std::string_view value) override;
    bool WantsFocus() const override { return true; }
    bool IsMouseTarget() const override { return true; }
    void DoEvent(const ControlEvent& event) override;

  protected:
    void PaintText(Canvas& canvas) override;

  private:
    bool AcceptsInput() const;
    void OnKey(uintptr_t key);
    void OnChar(char16_t unit);
    void Changed();

    bool readOnly_ = false;
    bool password_ = false;
    std::size_t maxChars_ = 255;
    std::size_t caret_ = 0;
    char16_t pendingHigh_ = 0;  // a high surrogate waiting for its low half
};

}  // namespace kyt::kit
