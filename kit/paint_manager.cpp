/*
 * Holds a window's skin resources, control tree and layout, and passes the controls' notifications
 * on. Init supplies the window and platform; without a window, layout uses the initial size and
 * repaint requests are dropped. SetRoot attaches a tree and marks the layout dirty, and Paint runs
 * UpdateLayout first if that is still pending. File reads prefer the manager's own archive and
 * fall back to a process-wide one behind a mutex. The hot, pushed and focused controls are raw
 * pointers into the tree, so they must be cleared before their control dies.
 */
#include "kit/paint_manager.h"

#include <algorithm>
#include <mutex>

namespace kyt::kit {
namespace {

// Guards the pointer in ResourceZip(), not the archive behind it; hold it for each access to that
// pointer.
std::mutex& ResourceLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const ZipArchive>& ResourceZip() {
    static std::shared_ptr<const ZipArchive> archive;
    return archive;
}

}  // namespace

PaintManager::PaintManager() {
    defaultFont_.face = "微软雅黑";
}

PaintManager::~PaintManager() {
    // Controls may call back into the manager while they go.
    hot_ = pushed_ = focus_ = nullptr;
    // Reset here rather than left to member destruction, which would destroy notifiers_ before
    // root_ and leave a control's late callback with a dead list.
    root_.reset();
}

bool PaintManager::SetResourceZip(std::string bytes, std::string* error) {
    // Opened before the lock is taken, so other threads wait only for the pointer swap and a
    // failure leaves the old archive in place.
    std::unique_ptr<ZipArchive> archive = ZipArchive::Open(std::move(bytes), error);
    if (!archive) {
        return false;
    }
    std::lock_guard<std::mutex> guard(ResourceLock());
    ResourceZip() = std::move(archive);
    return true;
}

void PaintManager::ClearResourceZip() {
    std::lock_guard<std::mutex> guard(ResourceLock());
    ResourceZip().reset();
}

std::optional<std::string> PaintManager::ReadSkinFile(std::string_view name) const {
    std::shared_ptr<const ZipArchive> archive = archive_;
    if (!archive) {
        std::lock_guard<std::mutex> guard(ResourceLock());
        // The copied shared pointer keeps the archive alive for the read after the lock is
        // dropped, even if ClearResourceZip runs meanwhile.
        archive = ResourceZip();
    }
    std::string bytes;
    if (!archive || !archive->Read(name, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

void PaintManager::Init(NativeWindow* window, WindowHandler* handler, Platform* platform) {
    window_ = window;
    handler_ = handler;
    platform_ = platform;
    NeedUpdate();
}

void PaintManager::SetInitSize(Size size) {
    initSize_ = size;
    if (window_ != nullptr && size.cx > 0 && size.cy > 0) {
        window_->SetClientSize(size);
    }
    NeedUpdate();
}

void PaintManager::AddFont(const FontSpec& font) {
    fonts_[font.id] = font;
}

const FontSpec& PaintManager::GetFont(int id) const {
    const auto it = fonts_.find(id);
    return it != fonts_.end() ? it->second : defaultFont_;
}

const Picture* PaintManager::GetPicture(const std::string& name) {
    const auto it = pictures_.find(name);
    if (it != pictures_.end()) {
        return it->second.get();
    }
    std::unique_ptr<Picture> picture;
    if (platform_ != nullptr) {
        if (std::optional<std::string> bytes = ReadSkinFile(name)) {
            picture = platform_->DecodePicture(*bytes);
        }
    }
    // A missing picture is remembered too, so it is not looked for at every paint.
    return pictures_.emplace(name, std::move(picture)).first->second.get();
}

void PaintManager::SetRoot(std::unique_ptr<Control> root) {
    // The old tree dies in the next assignment, so the pointers into it go first; its controls get
    // no leave or kill-focus event.
    hot_ = pushed_ = focus_ = nullptr;
    root_ = std::move(root);
    if (root_) {
        root_->Attach(this, nullptr);
    }
    NeedUpdate();
    Invalidate(Rect{});
}

Control* PaintManager::FindControl(std::string_view name) const {
    Control* found = nullptr;
    if (root_ && !name.empty()) {
        root_->ForEach([&](Control& control) {
            // The walk goes on after a match, so the null test is what makes the first of two
            // equal names win.
            if (found == nullptr && control.GetName() == name) {
                found = &control;
            }
        });
    }
    return found;
}

Control* PaintManager::FindControlAt(Point point) const {
    return root_ ? root_->FindAt(point) : nullptr;
}

void PaintManager::SetFocus(Control* control) {
    if (control == focus_) {
        return;
    }
    if (Control* old = focus_) {
        // Cleared before the event, so a handler that asks for the focused control gets null, not
        // the one losing it.
        focus_ = nullptr;
        old->DoEvent({ControlEvent::Kind::kKillFocus, lastMouse_, 0});
        SendNotify(old, kNotifyKillFocus);
    }
    // A control that fails this test still costs the old one its focus: the window is then left
    // with none.
    if (control != nullptr && control->WantsFocus() && control->IsActive()) {
        focus_ = control;
        control->DoEvent({ControlEvent::Kind::kSetFocus, lastMouse_, 0});
        SendNotify(control, kNotifySetFocus);
    }
}

std::u16string PaintManager::CurrentToolTip() const {
    return hot_ != nullptr ? hot_->GetToolTip() : std::u16string();
}

void PaintManager::AddNotifier(Notifier* notifier) {
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
        notifiers_.push_back(notifier);
    }
}

void PaintManager::RemoveNotifier(Notifier* notifier) {
    notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

void PaintManager::SendNotify(Control* sender, const std::string& type, uintptr_t wParam,
                              intptr_t lParam) {
    Notify notify{type, sender, lastMouse_, wParam, lParam};
    // A copy: a notifier may remove itself while it is told.
    const std::vector<Notifier*> notifiers = notifiers_;
    // Each notifier gets the same Notify by non-const reference, so a change made by one is seen
    // by the next.
    for (Notifier* notifier : notifiers) {
        notifier->OnNotify(notify);
    }
}

void PaintManager::UpdateLayout() {
    Size size = initSize_;
    if (window_ != nullptr) {
        size = window_->ClientSize();
    }
    // Cleared before SetPos, so a NeedUpdate raised while the tree is being placed survives and
    // causes another layout.
    layoutDirty_ = false;
    laidOut_ = size;
    if (root_) {
        root_->SetPos(Rect{0, 0, size.cx, size.cy});
    }
}

void PaintManager::Invalidate(const Rect& rect) {
    if (window_ != nullptr) {
        window_->Invalidate(rect);
    }
}

void PaintManager::Paint(Canvas& canvas, const Rect& dirty) {
    // The size is compared too, so a tree laid out at 600x410 is placed again in an 800x410 window
    // even if nobody called NeedUpdate.
    if (layoutDirty_ || (window_ != nullptr && (window_->ClientSize().cx != laidOut_.cx ||
                                                window_->ClientSize().cy != laidOut_.cy))) {
        UpdateLayout();
    }
    if (root_) {
        canvas.PushClip(dirty);
        root_->Paint(canvas, dirty);
        canvas.PopClip();
    }
}

void PaintManager::ReleaseControl(Control* control) {
    // The control or one of its parents is going (hidden, disabled or destroyed).
    auto within = [control](Control* c) {
        for (; c != nullptr; c = c->GetParent()) {
            if (c == control) {
                return true;
            }
        }
        return false;
    };
    if (within(hot_)) {
        // Only the flag is reset: unlike SetHot and SetFocus, this sends no event or notification
        // to a control that is going away.
        hot_->hot_ = false;
        hot_ = nullptr;
    }
    if (within(pushed_)) {
        pushed_->pushed_ = false;
        pushed_ = nullptr;
        if (window_ != nullptr) {
            // OnButtonUp returns early once pushed_ is null, so the capture taken at the press has
            // to be given back here.
            window_->SetCapture(false);
        }
    }
    if (within(focus_)) {
        focus_->focused_ = false;
        focus_ = nullptr;
    }
}

}  // namespace kyt::kit
