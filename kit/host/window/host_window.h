// A native window of the host platform: an off-screen image that is always there (what the
// kit paints, what a shot shows) and, when DISPLAY is set, an X11 view of it. Input from
// the view becomes the kit's messages; its automation socket lets `kythost ui` drive it.
#pragma once

#include <memory>
#include <string>

#include "kit/host/automation/ui_server.h"
#include "kit/host/canvas/cairo_png.h"
#include "kit/host/window/x11_view.h"
#include "kit/platform.h"

namespace kyt::kit::host {

class ThreadLoop;

class HostWindow : public kit::NativeWindow {
  public:
    HostWindow(kit::WindowHandler& handler, const kit::WindowParams& params, kit::WindowId id,
               ThreadLoop& loop);
    ~HostWindow() override;

    kit::WindowId Id() const override { return id_; }
    uint32_t Style() const override { return style_; }
    void SetStyle(uint32_t style) override { style_ = style; }
    Size ClientSize() const override { return size_; }
    void SetClientSize(Size size) override;
    void CenterOnMonitor() override;
    void Show(bool show) override;
    void Minimize() override;
    void Invalidate(const Rect& rect) override;
    bool SetSmallIcon(int resourceId) override;
    void AcceptFiles(bool accept) override { acceptFiles_ = accept; }
    void SetCapture(bool capture) override { capture_ = capture; }
    void Destroy() override;
    intptr_t DefaultHandling(const Message& message) override;

    // To the handler, unless the window is already gone (then 0).
    intptr_t Handle(const Message& message);
    bool destroyed() const { return destroyed_; }
    kit::WindowHandler& handler() { return handler_; }

    // Registers the window for automation; done once the window is created.
    void StartAutomation();
    // The X connection's descriptor, or -1 without a view.
    int ViewFd() const;
    // The view's input as messages.
    void PumpView();
    // Paints the invalid part into the image and shows it.
    void PaintIfDirty();
    // The whole window drawn afresh into the image, as PNG bytes.
    std::string Shot();

  private:
    void MakeImage();
    void Present();
    void OnViewEvent(const ViewEvent& event);
    void OnMouseDown(const ViewEvent& event, bool twice);

    kit::WindowHandler& handler_;
    ThreadLoop& loop_;
    kit::WindowId id_;
    std::u16string title_;
    uint32_t style_;
    Size size_;
    SurfacePtr image_;
    std::unique_ptr<X11View> view_;
    std::unique_ptr<UiServer> automation_;
    Rect dirty_;
    bool visible_ = false;
    bool minimised_ = false;
    bool acceptFiles_ = false;
    bool capture_ = false;
    bool destroyed_ = false;
};

}  // namespace kyt::kit::host
