// A native window of the Windows platform: an HWND whose window procedure hands the
// kit's messages to the handler and paints through the back buffer.
#pragma once

#include "kit/platform.h"
#include "kit/win32/win32_api.h"
#include "kit/win32/win32_back_buffer.h"
#include "kit/win32/win32_fonts.h"

namespace kyt::kit::win32 {

class Win32Window : public kit::NativeWindow {
  public:
    // CreateWindowExW with the handler's class; null when Windows refused the window or
    // kWmCreate answered -1 (the handler's FinalMessage has then run).
    static Win32Window* Create(kit::WindowHandler& handler, const kit::WindowParams& params);
    // Frees the windows gone on this thread since the last call (the loop calls it
    // between messages, when no window procedure of theirs is running).
    static void FreeGoneWindows();

    kit::WindowId Id() const override;
    uint32_t Style() const override;
    void SetStyle(uint32_t style) override;
    Size ClientSize() const override;
    void SetClientSize(Size size) override;
    void CenterOnMonitor() override;
    void Show(bool show) override;
    void Minimize() override;
    void Invalidate(const Rect& rect) override;
    bool SetSmallIcon(int resourceId) override;
    void AcceptFiles(bool accept) override;
    void SetCapture(bool capture) override;
    void Destroy() override;
    intptr_t DefaultHandling(const Message& message) override;

  private:
    explicit Win32Window(kit::WindowHandler& handler) : handler_(handler) {}
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT id, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT id, WPARAM wParam, LPARAM lParam);
    void OnNcDestroy();
    void TrackLeave();
    void Paint();

    kit::WindowHandler& handler_;
    HWND hwnd_ = nullptr;
    BackBuffer buffer_;
    FontCache fonts_;
    bool trackingLeave_ = false;
    bool gone_ = false;  // WM_NCDESTROY has come
};

}  // namespace kyt::kit::win32
