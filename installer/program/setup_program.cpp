#include "installer/program/setup_program.h"

#include <cstdlib>
#include <string>

#include "common/process_helpers.h"
#include "installer/product.h"
#include "installer/program/com_apartment.h"
#include "installer/window/main_wnd.h"
#include "kit/messages.h"
#include "kit/paint_manager.h"
#include "platform/resources.h"
#include "platform/sleep.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kStartDelayMs = 500;

bool LoadSkin(os::ModuleHandle instance) {
    os::ResourceView skin;
    if (os::ProgramResources().Load(instance, std::u16string(kTypeZip), kSkinId, skin) !=
        os::kErrorSuccess) {
        return false;
    }
    return kit::PaintManager::SetResourceZip(
        std::string(reinterpret_cast<const char*>(skin.data), skin.size));
}

// After the loop: a window still open goes the ordinary way, so nothing is left behind.
// While a worker still runs, the process ends at once instead, as Windows ends it with
// the worker inside: the worker must never find the window object deleted under it.
void CloseRemainingWindow(CMainWnd* window, bool gone) {
    if (gone) {
        return;
    }
    if (window->Installing()) {
        std::_Exit(0);
    }
    window->Native()->Destroy();
}

}  // namespace

int RunSetupProgram(os::ModuleHandle instance) {
    EnsureAdministrator();
    os::Sleeps().Sleep(kStartDelayMs);
    ComApartment com;
    if (!com.Initialised() || !LoadSkin(instance)) {
        return 0;
    }
    bool gone = false;
    auto* window = new CMainWnd();
    window->SetModuleInstance(instance);
    window->ReportGoneTo(&gone);
    if (!window->Create(0, u"Kyt·vidoz[免费版]", kit::kWsOverlappedWindow | kit::kWsVisible, 0)) {
        // A window made and then refused has deleted itself through its final message.
        if (!gone) {
            delete window;
        }
        return 0;
    }
    window->CenterWindow();
    window->ShowWindow(true);
    kit::RunMessageLoop();
    CloseRemainingWindow(window, gone);
    return 0;
}

}  // namespace kyt::installer
