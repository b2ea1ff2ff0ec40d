// The paint manager of one window: the skin archive, decoded pictures, fonts by id, the
// control tree, the caption area, and the mouse and keyboard state (hot, pushed, focused
// control) from which it raises the controls' events and notifications.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/archive/zip_archive.h"
#include "kit/controls/control.h"
#include "kit/messages.h"
#include "kit/notify.h"
#include "kit/platform.h"

namespace kyt::kit {

class PaintManager {
  public:
    PaintManager();
    ~PaintManager();
    PaintManager(const PaintManager&) = delete;
    PaintManager& operator=(const PaintManager&) = delete;

    // The process's skin archive (the toolkit's SetResourceZip), used by every manager
    // that has none of its own. False, with the archive unchanged, for bytes that are no
    // readable zip.
    static bool SetResourceZip(std::string bytes, std::string* error = nullptr);
    static void ClearResourceZip();
    // This manager's own archive.
    void SetArchive(std::shared_ptr<const ZipArchive> archive) { archive_ = std::move(archive); }
    // A file of the archive ("Main.xml", "common/top.png"); names compare without regard to
    // ASCII case and with '\' as '/'. Empty when missing or unreadable.
    std::optional<std::string> ReadSkinFile(std::string_view name) const;

    // The window and the handler it reports to; the platform it draws with.
    void Init(NativeWindow* window, WindowHandler* handler, Platform* platform);
    NativeWindow* Window() const { return window_; }
    WindowHandler* Handler() const { return handler_; }

    // Window attributes of the skin.
    void SetInitSize(Size size);
    Size InitSize() const { return initSize_; }
    // caption="l,t,r,b": the band from y = t to y = b, between x = l and x = width - r,
    // drags the window where no control takes the mouse.
    void SetCaptionRect(const Rect& caption) { caption_ = caption; }
    const Rect& CaptionRect() const { return caption_; }

    void AddFont(const FontSpec& font);
    void SetDefaultFont(const FontSpec& font) { defaultFont_ = font; }
    // The font of `id`, or the default font for an unknown id.
    const FontSpec& GetFont(int id) const;

    // A decoded picture of the archive, cached by name; null when missing or undecodable.
    const Picture* GetPicture(const std::string& name);

    void SetRoot(std::unique_ptr<Control> root);
    Control* Root() const { return root_.get(); }
    // The first control of that name (depth first), or null.
    Control* FindControl(std::string_view name) const;
    template <class T>
    T* Find(std::string_view name) const {
        return dynamic_cast<T*>(FindControl(name));
    }
    // The control that would take the mouse at `point`.
    Control* FindControlAt(Point point) const;

    Control* HotControl() const { return hot_; }
    Control* PushedControl() const { return pushed_; }
    Control* FocusedControl() const { return focus_; }
    void SetFocus(Control* control);
    // The hot control's tooltip (empty when none is hot or it has none).
    std::u16string CurrentToolTip() const;

    void AddNotifier(Notifier* notifier);
    void RemoveNotifier(Notifier* notifier);
    void SendNotify(Control* sender, const std::string& type, uintptr_t wParam = 0,
                    intptr_t lParam = 0);

    // Places the tree in the client rect now (also done before a paint when needed).
    void UpdateLayout();
    void NeedUpdate() { layoutDirty_ = true; }
    void Invalidate(const Rect& rect);
    void Paint(Canvas& canvas, const Rect& dirty);

    // The mouse, keyboard, hit-test and size messages; true when handled (`result` set).
    bool MessageHandler(const Message& message, intptr_t& result);

    // A control is going away: forget it as hot, pushed or focused.
    void ReleaseControl(Control* control);

  private:
    intptr_t HitTest(Point point) const;
    void OnMouseMove(Point point);
    void OnButtonDown(Point point, bool doubleClick);
    void OnButtonUp(Point point);
    void OnMouseLeave();
    bool OnWheel(Point point, int delta);
    bool OnKey(const Message& message);
    void SetHot(Control* control, Point point);

    std::shared_ptr<const ZipArchive> archive_;
    NativeWindow* window_ = nullptr;
    WindowHandler* handler_ = nullptr;
    Platform* platform_ = nullptr;
    Size initSize_;
    Rect caption_;
    std::map<int, FontSpec> fonts_;
    FontSpec defaultFont_;
    std::map<std::string, std::unique_ptr<Picture>> pictures_;
    std::unique_ptr<Control> root_;
    std::vector<Notifier*> notifiers_;
    Control* hot_ = nullptr;
    Control* pushed_ = nullptr;
    Control* focus_ = nullptr;
    Point lastMouse_;
    bool layoutDirty_ = true;
    Size laidOut_;
};

}  // namespace kyt::kit
