/*
 * Runs the console from skin to exit code. The skin archive goes to the paint manager before the
 * window is created, and a failure of either returns 1 before the message loop starts.
 */
#include "console/program/console_program.h"

#include <memory>
#include <string>

#include "console/state/snapshot.h"
#include "console/window/console_wnd.h"
#include "kit/messages.h"
#include "kit/paint_manager.h"
#include "platform/resources.h"

namespace kyt::console {
namespace {

constexpr char16_t kSkinType[] = u"ZIP";
constexpr std::uint32_t kSkinId = 111;

bool LoadSkin(os::ModuleHandle instance) {
    os::ResourceView skin;
    if (os::ProgramResources().Load(instance, kSkinType, kSkinId, skin) != os::kErrorSuccess) {
        return false;
    }
    // The size is passed explicitly because zip data contains zero bytes, at which a plain C
    // string would end.
    return kit::PaintManager::SetResourceZip(
        std::string(reinterpret_cast<const char*>(skin.data), skin.size));
}

}  // namespace

int RunConsoleProgram(os::ModuleHandle instance) {
    if (!LoadSkin(instance)) {
        return 1;
    }
    auto window = std::make_unique<CConsoleWnd>(OwnConfigPath());
    if (!window->Create(0, u"Kyt·防篡改管理控制台", kit::kWsOverlappedWindow | kit::kWsVisible,
                        0)) {
        return 1;
    }
    window->CenterWindow();
    window->ShowWindow(true);
    // `window` is owned by this function, so the object still exists when Native() is asked after
    // the loop.
    kit::RunMessageLoop();
    // The loop ends when the window is gone; anything else still open goes the ordinary way.
    if (window->Native() != nullptr) {
        window->Native()->Destroy();
    }
    return 0;
}

}  // namespace kyt::console
