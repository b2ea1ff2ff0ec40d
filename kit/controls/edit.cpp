/*
 * Edits one line of text at a caret, treating a surrogate pair as one character throughout.
 * Navigation and delete keys go through OnKey, typed units and backspace through OnChar; each
 * works on a copy of the text, stores it and then calls Changed to notify. Programmatic SetText
 * skips the notification, and TypeText replaces everything under the same input rules as typing.
 * Painting draws the shown text and places the caret by measuring what stands before it.
 */
#include "kit/controls/edit.h"

#include "kit/markup/values.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

bool IsHigh(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// The caret one character to the left or right, stepping over surrogate pairs whole.
std::size_t StepLeft(const std::u16string& text, std::size_t caret) {
    if (caret == 0) {
        return 0;
    }
    --caret;
    // With "a" followed by a pair, caret 3 first drops to 2, the low half, and so moves on to 1.
    // An unpaired half counts as a character of its own.
    if (caret > 0 && IsLow(text[caret]) && IsHigh(text[caret - 1])) {
        --caret;
    }
    return caret;
}

std::size_t StepRight(const std::u16string& text, std::size_t caret) {
    if (caret >= text.size()) {
        return text.size();
    }
    ++caret;
    if (caret < text.size() && IsLow(text[caret]) && IsHigh(text[caret - 1])) {
        ++caret;
    }
    return caret;
}

// One mask character per character: a surrogate pair is one.
std::u16string Masked(std::u16string_view text) {
    std::u16string masked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a low half that follows a high half is skipped, so a pair gives one mark and a
        // stray half still gets its own.
        if (!(IsLow(text[i]) && i > 0 && IsHigh(text[i - 1]))) {
            masked += u'\u25CF';
        }
    }
    return masked;
}

}  // namespace

Edit::Edit() {
    SetTextPadding(Rect{4, 0, 4, 0});
}

void Edit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    Invalidate();
}

void Edit::SetPassword(bool password) {
    password_ = password;
    Invalidate();
}

std::u16string Edit::ShownText() const {
    return password_ ? Masked(GetText()) : GetText();
}

void Edit::SetText(std::u16string text) {
    Label::SetText(std::move(text));
    // This runs even when the text is unchanged, so the caret still goes to the end. Dropping the
    // waiting half keeps it from joining a low half typed after the new text.
    caret_ = GetText().size();
    pendingHigh_ = 0;
}

bool Edit::TypeText(std::u16string text) {
    if (!AcceptsInput()) {
        return false;
    }
    if (text.size() > maxChars_) {
        text.resize(maxChars_);
        // The cut may fall inside a pair. With a limit of 3, "ab" plus a pair is cut to "ab" and a
        // lone high half, which is removed to leave "ab".
        if (!text.empty() && IsHigh(text.back())) {
            text.pop_back();
        }
    }
    // Compared after the cut and before the move empties `text`. Input that shortens to the
    // current text returns true but sends no notification.
    const bool changed = text != GetText();
    SetText(std::move(text));
    if (changed) {
        Changed();
    }
    return true;
}

bool Edit::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "readonly") {
        return ParseBool(value, readOnly_);
    }
    if (name == "password") {
        return ParseBool(value, password_);
    }
    if (name == "maxchar") {
        int count = 0;
        if (!ParseInt(value, count) || count < 0) {
            return false;
        }
        // Existing text longer than the new limit is kept; the limit applies to later typing. Zero
        // blocks typing altogether.
        maxChars_ = static_cast<std::size_t>(count);
        return true;
    }
    return Label::SetAttribute(name, value);
}

bool Edit::AcceptsInput() const {
    return !readOnly_ && IsActive();
}

void Edit::DoEvent(const ControlEvent& event) {
    switch (event.kind) {
        case ControlEvent::Kind::kKeyDown:
            OnKey(event.key);
            return;
        case ControlEvent::Kind::kChar:
            OnChar(static_cast<char16_t>(event.key));
            return;
        case ControlEvent::Kind::kSetFocus:
            // Gaining focus puts the caret at the end, wherever the click fell; the base then
            // records the focus and repaints.
            caret_ = GetText().size();
            break;
        default:
            break;
    }
    Label::DoEvent(event);
}

void Edit::OnKey(uintptr_t key) {
    // Tests IsActive instead of AcceptsInput so the caret can still move through read-only text;
    // delete checks readOnly_ itself.
    if (!IsActive()) {
        return;
    }
    std::u16string text = GetText();
    const std::size_t before = caret_;
    switch (key) {
        case kVkLeft:
            caret_ = StepLeft(text, caret_);
            break;
        case kVkRight:
            caret_ = StepRight(text, caret_);
            break;
        case kVkHome:
            caret_ = 0;
            break;
        case kVkEnd:
            caret_ = text.size();
            break;
        case kVkDelete:
            if (readOnly_ || caret_ >= text.size()) {
                return;
            }
            text.erase(caret_, StepRight(text, caret_) - caret_);
            // Uses the base setter here and in OnChar, because Edit's own SetText would throw the
            // caret to the end.
            Label::SetText(std::move(text));
            Changed();
            return;
        default:
            return;
    }
    if (caret_ != before) {
        Invalidate();
    }
}

void Edit::OnChar(char16_t unit) {
    if (!AcceptsInput()) {
        return;
    }
    std::u16string text = GetText();
    // Backspace arrives as a character and must be tested before the control-character check
    // below, which would discard it. At the start of the text it does nothing and notifies nobody.
    if (unit == kVkBack) {
        if (caret_ == 0) {
            return;
        }
        const std::size_t from = StepLeft(text, caret_);
        text.erase(from, caret_ - from);
        caret_ = from;
    } else if (IsHigh(unit)) {
        // A character outside the basic plane arrives as two events. Any other accepted unit that
        // comes next drops the waiting half.
        pendingHigh_ = unit;  // inserted with its low half
        return;
    } else if (unit < 0x20 || unit == 0x7F || (IsLow(unit) && pendingHigh_ == 0)) {
        return;  // control characters (tab, return, ...) and a stray low surrogate
    } else {
        std::u16string insert;
        if (IsLow(unit)) {
            insert += pendingHigh_;
        }
        insert += unit;
        // The pair is counted as a whole: at 254 of 255 units a single unit fits, but a pair would
        // make 256 and is refused rather than split.
        if (text.size() + insert.size() > maxChars_) {
            pendingHigh_ = 0;
            return;
        }
        text.insert(caret_, insert);
        caret_ += insert.size();
    }
    pendingHigh_ = 0;
    Label::SetText(std::move(text));
    Changed();
}

// Called after text and caret are both stored, so a handler that reads the edit sees them in step.
void Edit::Changed() {
    Invalidate();
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(this, kNotifyTextChanged);
    }
}

void Edit::PaintText(Canvas& canvas) {
    const Rect area = TextRect();
    DrawTextIn(canvas, area, ShownText());
    if (!IsFocused() || readOnly_ || GetManager() == nullptr) {
        return;
    }
    // A steady caret after the text before it (the text is drawn from the left).
    const FontSpec& font = GetManager()->GetFont(GetFont());
    std::u16string before = GetText().substr(0, caret_);
    // The prefix must be masked like the drawn text, or the caret would sit at the width of the
    // real characters.
    if (password_) {
        before = Masked(before);
    }
    const int x = area.left + canvas.MeasureText(before, font);
    // The caret is one unit wide and centred: font size 12 in an area 24 high gives a height of
    // 16, starting 4 below the top.
    const int height = font.size + 4;
    const int top = area.top + (area.Height() - height) / 2;
    canvas.FillRect(Rect{x, top, x + 1, top + height}, GetTextColor());
}

}  // namespace kyt::kit
