// What the console's pages get from the window they live in: its controls, its
// notification map, the files it administers, page switching and message boxes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/state/console_files.h"
#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::console {

// The children of "Pages", in the skin's order.
enum class PageId { Tasks, Editor, Settings, Logs, Check, Password };

class PageHost {
  public:
    virtual ~PageHost() = default;
    virtual kit::PaintManager& Controls() = 0;
    // `handler` gets notifications of `type` from the control named `control`.
    virtual void Route(const char* type, const char* control,
                       std::function<void(kit::Notify&)> handler) = 0;
    virtual const ConsoleFiles& Files() const = 0;
    virtual void ShowPage(PageId page) = 0;
    // A message box owned by the window, caption "提醒"; the answer (os::kIdYes, ...).
    virtual int Ask(const std::u16string& text, std::uint32_t style) = 0;
    // config.db was just written: read the state again now.
    virtual void ConfigChanged() = 0;
};

}  // namespace kyt::console
