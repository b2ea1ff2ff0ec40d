// The kit's platform on Windows: kyt::os::DefaultArea<kyt::kit::Platform>().
#include "kit/win32/win32_api.h"
#include "kit/win32/win32_picture.h"
#include "kit/win32/win32_window.h"

namespace kyt::kit::win32 {
namespace {

class Win32Platform : public kit::Platform {
  public:
    std::unique_ptr<kit::Picture> DecodePicture(std::string_view bytes) override {
        return DecodeWithGdiplus(bytes);
    }

    kit::NativeWindow* CreateNativeWindow(kit::WindowHandler& handler,
                                          const kit::WindowParams& params) override {
        return Win32Window::Create(handler, params);
    }

    // The message's lParam carries its point already; paths never cross threads.
    bool PostMessage(kit::WindowId window, const Message& message) override {
        // A null window would post to the calling thread's own queue.
        return window != 0 &&
               PostMessageW(HandleOf(window), message.id, message.wParam, message.lParam) != FALSE;
    }

    intptr_t SendMessage(kit::WindowId window, const Message& message) override {
        return window != 0
                   ? SendMessageW(HandleOf(window), message.id, message.wParam, message.lParam)
                   : 0;
    }

    int RunMessageLoop() override {
        MSG msg{};
        int code = 0;
        while (true) {
            const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
            if (got == 0 || got == -1) {
                code = got == 0 ? static_cast<int>(msg.wParam) : 0;
                break;
            }
            Dispatch(msg);
        }
        // What was queued with the quit is still handled, as the kit promises.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_QUIT) {
                Dispatch(msg);
            }
        }
        return code;
    }

    void PostQuit(int code) override { PostQuitMessage(code); }

  private:
    static void Dispatch(const MSG& msg) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        Win32Window::FreeGoneWindows();
    }
};

}  // namespace
}  // namespace kyt::kit::win32

namespace kyt::os {

template <>
kit::Platform& DefaultArea<kit::Platform>() {
    static kit::win32::Win32Platform platform;
    return platform;
}

}  // namespace kyt::os
