// The base of a skinned window: creates the native window, builds its controls from the
// skin file, routes notifications to the derived class's handlers and messages to its
// hooks. Derived classes override the hooks below (declared in the toolkit's order) and
// add routes for further notifications with AddNotifyRoute.
//
// Message order for each message on the window's thread: kWmCreate -> OnCreate,
// kWmSysCommand -> OnSysCommand, kWmClose / kWmDestroy (the base's handling leaves them
// unhandled); then, if still unhandled, HandleCustomMessage; then the paint manager
// (mouse, keys, hit test); then the platform's default handling.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/messages.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"
#include "kit/platform.h"

namespace kyt::kit {

class WindowImplBase : public WindowHandler, public Notifier {
  public:
    WindowImplBase();
    ~WindowImplBase() override;

    // Creates the native window through the current platform. False on failure; the
    // window's FinalMessage has then run already (a self-deleting window is gone).
    bool Create(WindowId parent, const std::u16string& title, uint32_t style, uint32_t exStyle);
    WindowId GetId() const;  // 0 before Create and after the window is gone; any thread
    NativeWindow* Native() const { return native_; }
    PaintManager& GetPaintManager() { return paintManager_; }

    void CenterWindow();
    void ShowWindow(bool show = true);
    // Any thread (through the platform, by the window's id).
    bool PostMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0);
    intptr_t SendMessage(uint32_t id, uintptr_t wParam = 0, intptr_t lParam = 0);
    // WM_CLOSE, as the system's close does.
    void Close();
    // DragAcceptFiles; the automation's drop is refused while it is off.
    void DragAcceptFiles(bool accept);
    bool AcceptsFiles() const override { return acceptFiles_; }

    // Overridables, in the toolkit's order.
    virtual std::string GetWindowClassName() const = 0;
    // After the window is gone. The base's handling detaches the paint manager; a derived
    // class that deletes itself calls it first, then `delete this`.
    virtual void OnFinalMessage();
    // After the controls are built (end of OnCreate).
    virtual void InitWindow();
    // The "click" notification.
    virtual void OnClick(Notify& notify);
    // The skin file in the archive, e.g. "Main.xml".
    virtual std::string GetSkinFile() = 0;
    // kWmSysCommand. The base: close sends kWmClose; the rest default handling.
    virtual intptr_t OnSysCommand(uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  bool& handled);
    // kWmCreate. The base: drops the caption and frame style bits, adds the clipping bits,
    // attaches the paint manager, builds the controls from the skin file (a skin that does
    // not build fails the creation: -1), registers for notifications, runs InitWindow.
    virtual intptr_t OnCreate(uint32_t message, uintptr_t wParam, intptr_t lParam, bool& handled);
    // Every message the handlers above leave unhandled; set `handled` to consume it.
    virtual intptr_t HandleCustomMessage(const Message& message, bool& handled);

    // The notification map: `handler` gets notifications of `type` ("click",
    // "textchanged", ...) from the control named `control` (empty: from any control).
    // Of the routes that match, one with a control name wins over one without; among
    // equals, the one added last. The base routes "click" to OnClick.
    void AddNotifyRoute(std::string type, std::function<void(Notify&)> handler,
                        std::string control = {});

    // Notifier: routes by the map.
    void OnNotify(Notify& notify) override;

    // WindowHandler.
    void Attach(NativeWindow& window) override;
    intptr_t HandleMessage(const Message& message) override;
    void Paint(Canvas& canvas, const Rect& dirty) override;
    void FinalMessage() override;
    PaintManager& Manager() override { return paintManager_; }

    // The last dialog-builder error of OnCreate (empty when the skin built).
    const std::string& SkinError() const { return skinError_; }

  private:
    struct Route {
        std::string type;
        std::string control;
        std::function<void(Notify&)> handler;
    };
    intptr_t DispatchBase(const Message& message, bool& handled);

    PaintManager paintManager_;
    NativeWindow* native_ = nullptr;
    std::atomic<WindowId> id_{0};  // read by other threads' Post/SendMessage
    bool acceptFiles_ = false;
    std::vector<Route> routes_;
    std::string skinError_;
};

// The calling thread's message loop and its quit message (the current platform's).
int RunMessageLoop();
void PostQuitMessage(int code);

}  // namespace kyt::kit
