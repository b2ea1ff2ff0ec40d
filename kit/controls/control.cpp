/*
 * Keeps a control's state and asks for a repaint when it changes: setters and events write fields,
 * then Invalidate hands the control's rectangle to the paint manager. Paint later reads the same
 * fields, with StateImage choosing the picture from the activity, hot and pushed flags.
 * SetAttribute fills those fields from markup without asking for a repaint. The manager pointer is
 * null until Attach, so a control can be set up before it joins a tree.
 */
#include "kit/controls/control.h"

#include "kit/markup/values.h"
#include "kit/paint_manager.h"
#include "platform/utf8.h"

namespace kyt::kit {

void Control::SetText(std::u16string text) {
    if (text_ != text) {
        text_ = std::move(text);
        Invalidate();
    }
}

// Invalidate works from pos_, so it runs once before the assignment to clear the old place and
// once after it to draw the new one. An unchanged rectangle costs nothing.
void Control::SetPos(const Rect& pos) {
    if (pos_ != pos) {
        Invalidate();
        pos_ = pos;
        Invalidate();
    }
}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) {
        return;
    }
    // The flag changes before the manager is called, so anything it asks this control already gets
    // the new answer. Hiding also makes the manager release the control, and either direction
    // requests an update, which SetEnabled does not do.
    visible_ = visible;
    if (manager_ != nullptr) {
        if (!visible) {
            manager_->ReleaseControl(this);
        }
        manager_->NeedUpdate();
    }
    Invalidate();
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (!enabled && manager_ != nullptr) {
        manager_->ReleaseControl(this);
    }
    Invalidate();
}

// True only when this control and its whole chain of parents are visible and enabled. One disabled
// parent therefore deactivates everything below it while the children's own flags stay as they
// were, ready for when the parent is enabled again.
bool Control::IsActive() const {
    for (const Control* c = this; c != nullptr; c = c->parent_) {
        if (!c->visible_ || !c->enabled_) {
            return false;
        }
    }
    return true;
}

// The image setters store the text unparsed and repaint even if it is the same. Text that cannot
// be parsed simply draws nothing, because DrawImage gives up on it.
void Control::SetBkImage(std::string image) {
    bkImage_ = std::move(image);
    Invalidate();
}
void Control::SetNormalImage(std::string image) {
    normalImage_ = std::move(image);
    Invalidate();
}
void Control::SetHotImage(std::string image) {
    hotImage_ = std::move(image);
    Invalidate();
}
void Control::SetPushedImage(std::string image) {
    pushedImage_ = std::move(image);
    Invalidate();
}
void Control::SetDisabledImage(std::string image) {
    disabledImage_ = std::move(image);
    Invalidate();
}

ControlState Control::CurrentState() const {
    if (!IsActive()) {
        return ControlState::kDisabled;
    }
    // Both flags are needed: leaving with the button held clears hot_ but not pushed_, so the
    // control looks normal outside and pushed again on return. Inactivity is tested first and
    // overrides both.
    if (pushed_ && hot_) {
        return ControlState::kPushed;
    }
    if (hot_) {
        return ControlState::kHot;
    }
    return ControlState::kNormal;
}

// Returns a reference to a member, so a later image change alters what the caller holds. With only
// the normal and hot images set, a pushed control shows the hot one; a disabled control falls
// straight back to normal and skips hot.
const std::string& Control::StateImage() const {
    switch (CurrentState()) {
        case ControlState::kDisabled:
            return disabledImage_.empty() ? normalImage_ : disabledImage_;
        case ControlState::kPushed:
            if (!pushedImage_.empty()) {
                return pushedImage_;
            }
            return hotImage_.empty() ? normalImage_ : hotImage_;
        case ControlState::kHot:
            return hotImage_.empty() ? normalImage_ : hotImage_;
        case ControlState::kNormal:
            break;
    }
    return normalImage_;
}

namespace {

bool SetRect(std::string_view value, Rect& rect) {
    return ParseRect(value, rect);
}

// The parse only checks the value; the text itself is kept and DrawImage parses it again at each
// paint. A bad value leaves the previous image in place.
bool SetImage(std::string_view value, std::string& image) {
    ImageSpec spec;
    if (!ParseImage(value, spec)) {
        return false;
    }
    image = std::string(value);
    return true;
}

}  // namespace

bool Control::SetAttribute(std::string_view name, std::string_view value) {
    bool flag = false;
    int number = 0;
    Rect rect;
    if (name == "name") {
        name_ = std::string(value);
    } else if (name == "text") {
        text_ = os::Utf8ToUtf16(value);
    } else if (name == "tooltip") {
        tooltip_ = os::Utf8ToUtf16(value);
    } else if (name == "float") {
        return ParseBool(value, float_);
    } else if (name == "pos") {
        if (!SetRect(value, rect) || rect.Width() < 0 || rect.Height() < 0) {
            return false;
        }
        // One attribute sets three fields, so a control with a pos also has a size when it is laid
        // out in flow: "10,20,110,50" gives a fixed width of 100 and height of 30. Reversed edges
        // were refused above, before anything was stored.
        floatPos_ = rect;
        fixedWidth_ = rect.Width();
        fixedHeight_ = rect.Height();
    } else if (name == "width" || name == "height") {
        // Zero is accepted and means a share of the remaining space; a negative number is refused
        // before either field changes.
        if (!ParseInt(value, number) || number < 0) {
            return false;
        }
        (name == "width" ? fixedWidth_ : fixedHeight_) = number;
    } else if (name == "padding") {
        return SetRect(value, padding_);
    } else if (name == "visible" || name == "enabled") {
        if (!ParseBool(value, flag)) {
            return false;
        }
        (name == "visible" ? visible_ : enabled_) = flag;
    } else if (name == "font") {
        return ParseInt(value, font_);
    } else if (name == "textcolor") {
        return ParseColor(value, textColor_);
    } else if (name == "bkcolor") {
        return ParseColor(value, bkColor_);
    } else if (name == "bkimage") {
        return SetImage(value, bkImage_);
    } else if (name == "normalimage") {
        return SetImage(value, normalImage_);
    } else if (name == "hotimage") {
        return SetImage(value, hotImage_);
    } else if (name == "pushedimage") {
        return SetImage(value, pushedImage_);
    } else if (name == "disabledimage") {
        return SetImage(value, disabledImage_);
    } else {
        return false;
    }
    return true;
}

void Control::Attach(PaintManager* manager, Control* parent) {
    manager_ = manager;
    parent_ = parent;
}

// Only this control's own visible_ is tested, and enabled_ is not, so a disabled mouse target
// still catches the mouse instead of passing it to what lies beneath.
Control* Control::FindAt(Point point) {
    return (visible_ && IsMouseTarget() && pos_.Contains(point)) ? this : nullptr;
}

void Control::ForEach(const std::function<void(Control&)>& visit) {
    visit(*this);
}

void Control::Paint(Canvas& canvas, const Rect& dirty) {
    if (!visible_ || pos_.Intersect(dirty).Empty()) {
        return;
    }
    // The clip keeps the three layers inside the control, and each push needs its pop or later
    // drawing would stay clipped. The order matters: background first, then the state image over
    // it, then the text.
    canvas.PushClip(pos_);
    PaintBackground(canvas);
    PaintStateImage(canvas);
    PaintText(canvas);
    canvas.PopClip();
}

void Control::PaintBackground(Canvas& canvas) {
    // The top byte is the alpha, and zero means no fill. The default colour 0 is therefore
    // transparent, while 0xFF000000 paints black.
    if ((bkColor_ >> 24) != 0) {
        canvas.FillRect(pos_, bkColor_);
    }
    DrawImage(canvas, bkImage_);
}

void Control::PaintStateImage(Canvas& canvas) {
    DrawImage(canvas, StateImage());
}

void Control::PaintText(Canvas&) {}

void Control::DrawImage(Canvas& canvas, const std::string& image) {
    ImageSpec spec;
    if (image.empty() || manager_ == nullptr || !ParseImage(image, spec)) {
        return;
    }
    const Picture* picture = manager_->GetPicture(spec.file);
    if (picture == nullptr) {
        return;
    }
    // Without a source part the whole picture is used. A destination is relative to the control's
    // corner: 2,2,10,10 in a control at 100,50 lands on 102,52,110,60. Without one, the picture is
    // stretched over the whole control.
    const Rect source = spec.source.value_or(Rect{0, 0, picture->Width(), picture->Height()});
    const Rect dest = spec.dest ? spec.dest->Offset(pos_.left, pos_.top) : pos_;
    if (!source.Empty() && !dest.Empty()) {
        canvas.DrawPicture(*picture, source, dest);
    }
}

void Control::DoEvent(const ControlEvent& event) {
    switch (event.kind) {
        case ControlEvent::Kind::kMouseEnter:
            hot_ = true;
            break;
        case ControlEvent::Kind::kMouseLeave:
            hot_ = false;
            break;
        case ControlEvent::Kind::kButtonDown:
        // A double click counts as a press, so the control looks pushed until the button-up that
        // follows.
        case ControlEvent::Kind::kDoubleClick:
            pushed_ = true;
            break;
        case ControlEvent::Kind::kButtonUp:
            pushed_ = false;
            break;
        case ControlEvent::Kind::kSetFocus:
            focused_ = true;
            break;
        case ControlEvent::Kind::kKillFocus:
            focused_ = false;
            break;
        case ControlEvent::Kind::kKeyDown:
        case ControlEvent::Kind::kChar:
        case ControlEvent::Kind::kWheel:
            // These kinds change no state here, so they return before the repaint below.
            return;
    }
    Invalidate();
}

void Control::Invalidate() {
    if (manager_ != nullptr && !pos_.Empty()) {
        manager_->Invalidate(pos_);
    }
}

}  // namespace kyt::kit
