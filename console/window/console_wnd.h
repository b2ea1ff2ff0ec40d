// The console's first screen: the protection service's and the driver's state, the master
// switch and the tasks of config.db, refreshed every second and on the refresh button.
// It only looks: nothing on the machine is changed from here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "console/state/refresher.h"
#include "kit/window_impl_base.h"

namespace kyt::kit {
class Button;
class Control;
class Label;
}  // namespace kyt::kit

namespace kyt::console {

// Posted by the refresher's thread: a new snapshot waits in the mailbox.
inline constexpr std::uint32_t kSnapshotReadyMessage = kit::kWmUser + 1;
// The task rows of the skin (Task1 .. Task8).
inline constexpr std::size_t kTaskRows = 8;

class CConsoleWnd : public kit::WindowImplBase {
  public:
    explicit CConsoleWnd(std::u16string configPath);
    ~CConsoleWnd() override;
    CConsoleWnd(const CConsoleWnd&) = delete;
    CConsoleWnd& operator=(const CConsoleWnd&) = delete;

    // WindowImplBase, in the base's order.
    std::string GetWindowClassName() const override;
    void OnFinalMessage() override;
    void InitWindow() override;
    void OnClick(kit::Notify& notify) override;
    std::string GetSkinFile() override;
    intptr_t HandleCustomMessage(const kit::Message& message, bool& handled) override;

  private:
    struct TaskRow {
        kit::Control* row = nullptr;
        std::array<kit::Label*, 6> cells{};  // No, Kind, Path, State, Deny, Except
    };

    void FindControls();
    void StartRefresher();
    void ShowSnapshot(const ConsoleSnapshot& snapshot);
    void ShowTasks(const ConfigView& config);
    void ShowTask(TaskRow& row, std::size_t number, const TaskView& task);

    std::u16string configPath_;
    std::unique_ptr<StatusRefresher> refresher_;
    kit::Button* closeBtn_ = nullptr;
    kit::Button* minBtn_ = nullptr;
    kit::Button* refreshBtn_ = nullptr;
    kit::Label* serviceLab_ = nullptr;
    kit::Label* driverLab_ = nullptr;
    kit::Label* protectionLab_ = nullptr;
    kit::Label* configLab_ = nullptr;
    kit::Label* updatedLab_ = nullptr;
    kit::Label* moreLab_ = nullptr;
    std::array<TaskRow, kTaskRows> rows_{};
};

}  // namespace kyt::console
