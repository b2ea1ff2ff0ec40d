// The base of every control: identity, place, state, look, and the attribute names the
// dialog builder sets. Controls draw through a Canvas and receive ControlEvents from the
// paint manager, which also routes their notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/geometry.h"
#include "kit/platform.h"

namespace kyt::kit {

class PaintManager;

// What the paint manager tells a control (hit, pressed, typed into, focused).
struct ControlEvent {
    enum class Kind {
        kMouseEnter,
        kMouseLeave,
        kButtonDown,
        kButtonUp,
        kDoubleClick,
        kSetFocus,
        kKillFocus,
        kKeyDown,  // `key` is a virtual key
        kChar,     // `key` is one UTF-16 unit
        kWheel,    // `delta` is the wheel's (120 a notch, positive away from the user)
    };
    Kind kind = Kind::kMouseEnter;
    Point point;
    uintptr_t key = 0;
    int delta = 0;
};

// Which picture a control shows now; see Control::StateImage.
enum class ControlState { kNormal, kHot, kPushed, kDisabled };

class Control {
  public:
    Control() = default;
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The automation's kind word: "control", "label", "button", "edit", "option",
    // "checkbox", "container", "verticallayout", "horizontallayout", "tablayout", "list",
    // "listrow".
    virtual std::string_view Kind() const { return "control"; }

    const std::string& GetName() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Programmatic changes: no notification.
    const std::u16string& GetText() const { return text_; }
    virtual void SetText(std::u16string text);
    const std::u16string& GetToolTip() const { return tooltip_; }
    void SetToolTip(std::u16string tooltip) { tooltip_ = std::move(tooltip); }

    // Where layout placed the control, in window coordinates.
    const Rect& GetPos() const { return pos_; }
    virtual void SetPos(const Rect& pos);
    // float="true": placed by FloatPos (left, top, right, bottom) inside its parent.
    bool IsFloat() const { return float_; }
    void SetFloat(bool value) { float_ = value; }
    const Rect& FloatPos() const { return floatPos_; }
    void SetFloatPos(const Rect& pos) { floatPos_ = pos; }
    // width="" / height="" in a layout; 0 leaves the control a share of what is left.
    int FixedWidth() const { return fixedWidth_; }
    int FixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int width) { fixedWidth_ = width; }
    void SetFixedHeight(int height) { fixedHeight_ = height; }
    // padding="l,t,r,b": the space a layout keeps around the control.
    const Rect& Padding() const { return padding_; }
    void SetPadding(const Rect& padding) { padding_ = padding; }

    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible);
    bool IsEnabled() const { return enabled_; }
    virtual void SetEnabled(bool enabled);
    // Hidden or disabled through itself or a parent.
    bool IsActive() const;

    // The states the paint manager tracks.
    bool IsHot() const { return hot_; }
    bool IsPushed() const { return pushed_; }
    bool IsFocused() const { return focused_; }

    // Look: pictures are archive names or image descriptors (kit/README.md).
    int GetFont() const { return font_; }
    void SetFont(int id) { font_ = id; }
    Color GetTextColor() const { return textColor_; }
    void SetTextColor(Color color) { textColor_ = color; }
    void SetBkColor(Color color) { bkColor_ = color; }
    const std::string& GetBkImage() const { return bkImage_; }
    void SetBkImage(std::string image);
    const std::string& GetNormalImage() const { return normalImage_; }
    void SetNormalImage(std::string image);
    void SetHotImage(std::string image);
    void SetPushedImage(std::string image);
    void SetDisabledImage(std::string image);
    // The state picture drawn now (empty for none): disabled, pushed, hot or normal, each
    // falling back to the next plainer one that is set.
    virtual const std::string& StateImage() const;
    ControlState CurrentState() const;

    // Sets one markup attribute; false for a name the control does not know or a value
    // it cannot read (the builder reports both).
    virtual bool SetAttribute(std::string_view name, std::string_view value);

    Control* GetParent() const { return parent_; }
    PaintManager* GetManager() const { return manager_; }
    // The paint manager and parent, given when the control joins a tree.
    virtual void Attach(PaintManager* manager, Control* parent);

    // The topmost visible control at `point` that takes the mouse (itself or a
    // descendant), or null: labels and plain boxes let the mouse through to what is under
    // them.
    virtual Control* FindAt(Point point);
    // Calls `visit` for itself and every descendant, parents first.
    virtual void ForEach(const std::function<void(Control&)>& visit);

    virtual void Paint(Canvas& canvas, const Rect& dirty);
    // An event from the paint manager; the base keeps hot and pushed in step.
    virtual void DoEvent(const ControlEvent& event);
    // Whether a click on it takes the focus (edits) and whether it gets mouse events.
    virtual bool WantsFocus() const { return false; }
    virtual bool IsMouseTarget() const { return false; }
    // Whether it scrolls on the wheel; the wheel goes to the first such control at or
    // above the one under the mouse.
    virtual bool TakesWheel() const { return false; }

    void Invalidate();

  protected:
    virtual void PaintBackground(Canvas& canvas);
    virtual void PaintStateImage(Canvas& canvas);
    virtual void PaintText(Canvas& canvas);
    void DrawImage(Canvas& canvas, const std::string& image);

  private:
    friend class PaintManager;
    std::string name_;
    std::u16string text_;
    std::u16string tooltip_;
    Rect pos_;
    Rect floatPos_;
    Rect padding_;
    bool float_ = false;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool hot_ = false;
    bool pushed_ = false;
    bool focused_ = false;
    int font_ = -1;
    Color textColor_ = 0xFF000000;
    Color bkColor_ = 0;
    std::string bkImage_;
    std::string normalImage_;
    std::string hotImage_;
    std::string pushedImage_;
    std::string disabledImage_;
    PaintManager* manager_ = nullptr;
    Control* parent_ = nullptr;
};

}  // namespace kyt::kit
