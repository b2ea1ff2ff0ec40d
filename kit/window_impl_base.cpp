/*
 * Ties a native window to a paint manager and the derived class's hooks. The platform calls Attach
 * during creation, which fills native_ and id_; kWmCreate then builds the controls through
 * OnCreate, and FinalMessage clears both fields. Calls that act on the window go through native_,
 * while posting and sending use only the atomic id_. Notifications from the controls come back
 * through OnNotify, which picks one route.
 */
#include "kit/window_impl_base.h"

#include "kit/dialog_builder.h"

namespace kyt::kit {

WindowImplBase::WindowImplBase() {
    // The lambda makes a virtual call, so an override of OnClick runs. This route comes first, so
    // a later "click" route without a control name replaces it.
    AddNotifyRoute(kNotifyClick, [this](Notify& notify) { OnClick(notify); });
}

WindowImplBase::~WindowImplBase() {
    // Covers an object destroyed without OnFinalMessage having run, such as one never created.
    paintManager_.RemoveNotifier(this);
}

bool WindowImplBase::Create(WindowId parent, const std::u16string& title, uint32_t style,
                            uint32_t exStyle) {
    WindowParams params;
    params.parent = parent;
    params.title = title;
    params.style = style;
    params.exStyle = exStyle;
    params.className = GetWindowClassName();
    // The pointer is only tested, since Attach has already stored it. After a failure this object
    // may have deleted itself, so no member may be touched past this call.
    return CurrentPlatform().CreateNativeWindow(*this, params) != nullptr;
}

WindowId WindowImplBase::GetId() const {
    return id_;
}

void WindowImplBase::CenterWindow() {
    if (native_ != nullptr) {
        native_->CenterOnMonitor();
    }
}

void WindowImplBase::ShowWindow(bool show) {
    if (native_ != nullptr) {
        native_->Show(show);
    }
}

namespace {

Message Plain(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    Message message;
    message.id = id;
    message.wParam = wParam;
    message.lParam = lParam;
    return message;
}

}  // namespace

bool WindowImplBase::PostMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    // Loaded once, so the test and the call use the same id even if FinalMessage zeroes it
    // meanwhile.
    const WindowId window = id_.load();
    return window != 0 && CurrentPlatform().PostMessage(window, Plain(id, wParam, lParam));
}

intptr_t WindowImplBase::SendMessage(uint32_t id, uintptr_t wParam, intptr_t lParam) {
    const WindowId window = id_.load();
    return window != 0 ? CurrentPlatform().SendMessage(window, Plain(id, wParam, lParam)) : 0;
}

void WindowImplBase::Close() {
    // Sent, not posted: the closing is handled before this returns, and a self-deleting window may
    // be gone by then.
    SendMessage(kWmClose);
}

void WindowImplBase::DragAcceptFiles(bool accept) {
    acceptFiles_ = accept;
    if (native_ != nullptr) {
        native_->AcceptFiles(accept);
    }
}

void WindowImplBase::OnFinalMessage() {
    paintManager_.RemoveNotifier(this);
    paintManager_.Init(nullptr, nullptr, nullptr);
}

void WindowImplBase::InitWindow() {}

void WindowImplBase::OnClick(Notify&) {}

intptr_t WindowImplBase::OnSysCommand(uint32_t, uintptr_t wParam, intptr_t, bool& handled) {
    // Windows uses the low four bits of wParam itself: 0xF063 masked gives 0xF060, the close
    // command.
    if ((wParam & 0xFFF0) == kScClose) {
        handled = true;
        Close();
        return 0;
    }
    handled = false;
    return 0;
}

intptr_t WindowImplBase::OnCreate(uint32_t, uintptr_t, intptr_t, bool& handled) {
    // Set before anything can fail, so that the -1 below goes straight back to the platform
    // instead of on to the next handler.
    handled = true;
    uint32_t style = native_->Style();
    style &= ~(kWsCaption | kWsThickFrame);
    style |= kWsClipChildren | kWsClipSiblings;
    native_->SetStyle(style);
    paintManager_.Init(native_, this, &CurrentPlatform());
    DialogBuilder builder;
    std::unique_ptr<Control> root = builder.Create(GetSkinFile(), paintManager_, skinError_);
    if (!root) {
        return -1;
    }
    skinError_.clear();
    // The root and the notifier are in place before InitWindow, so an override can already look up
    // controls.
    paintManager_.SetRoot(std::move(root));
    paintManager_.AddNotifier(this);
    InitWindow();
    return 0;
}

intptr_t WindowImplBase::HandleCustomMessage(const Message&, bool& handled) {
    handled = false;
    return 0;
}

void WindowImplBase::AddNotifyRoute(std::string type, std::function<void(Notify&)> handler,
                                    std::string control) {
    routes_.push_back({std::move(type), std::move(control), std::move(handler)});
}

void WindowImplBase::OnNotify(Notify& notify) {
    const Route* chosen = nullptr;
    // A null sender counts as an empty name, which matches only routes without a control name. The
    // reference keeps the temporary string alive.
    const std::string& sender = notify.sender != nullptr ? notify.sender->GetName() : std::string();
    for (const Route& route : routes_) {
        if (route.type != notify.type) {
            continue;
        }
        if (!route.control.empty() && route.control != sender) {
            continue;
        }
        // With routes "" , "ok", "" in that order, a sender "ok" gets the second, as the third
        // cannot displace a named one; a sender "cancel" gets the third.
        if (chosen == nullptr || !route.control.empty() || chosen->control.empty()) {
            chosen = &route;
        }
    }
    if (chosen != nullptr) {
        // A copy: the handler may add routes.
        std::function<void(Notify&)> handler = chosen->handler;
        handler(notify);
    }
}

void WindowImplBase::Attach(NativeWindow& window) {
    native_ = &window;
    id_ = window.Id();
}

intptr_t WindowImplBase::DispatchBase(const Message& message, bool& handled) {
    handled = false;
    switch (message.id) {
        case kWmCreate:
            return OnCreate(message.id, message.wParam, message.lParam, handled);
        case kWmSysCommand:
            return OnSysCommand(message.id, message.wParam, message.lParam, handled);
        default:
            return 0;
    }
}

intptr_t WindowImplBase::HandleMessage(const Message& message) {
    bool handled = false;
    intptr_t result = DispatchBase(message, handled);
    if (handled) {
        return result;
    }
    result = HandleCustomMessage(message, handled);
    if (handled) {
        return result;
    }
    if (paintManager_.MessageHandler(message, result)) {
        return result;
    }
    return native_ != nullptr ? native_->DefaultHandling(message) : 0;
}

void WindowImplBase::Paint(Canvas& canvas, const Rect& dirty) {
    paintManager_.Paint(canvas, dirty);
}

void WindowImplBase::FinalMessage() {
    // Cleared before the hook, which may delete this object; nothing may follow that call.
    native_ = nullptr;
    id_ = 0;
    OnFinalMessage();
}

int RunMessageLoop() {
    return CurrentPlatform().RunMessageLoop();
}

void PostQuitMessage(int code) {
    CurrentPlatform().PostQuit(code);
}

}  // namespace kyt::kit
