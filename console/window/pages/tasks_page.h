// The first page: the product's state (service, driver, master switch) and the tasks of
// config.db as the snapshot read them, with the buttons that add, edit, remove, enable and
// disable a task.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "console/state/snapshot.h"
#include "console/window/page_host.h"

namespace kyt::kit {
class Button;
class Label;
class List;
}  // namespace kyt::kit

namespace kyt::console {

class TasksPage {
  public:
    // `edit(index)` opens the editor: -1 for a new task, else the task's 0-based index.
    TasksPage(PageHost& host, std::function<void(int)> edit);

    void Bind();
    void Show(const ConsoleSnapshot& snapshot);

  private:
    void ShowTasks(const ConfigView& config);
    void UpdateButtons();
    int Selected() const;
    void Remove();
    void SetEnabled(bool enabled);
    void Report(const std::u16string& text, bool bad);

    PageHost& host_;
    std::function<void(int)> edit_;
    std::size_t taskCount_ = 0;
    std::vector<bool> taskEnabled_;
    kit::Label* serviceLab_ = nullptr;
    kit::Label* driverLab_ = nullptr;
    kit::Label* protectionLab_ = nullptr;
    kit::Label* configLab_ = nullptr;
    kit::Label* updatedLab_ = nullptr;
    kit::Label* messageLab_ = nullptr;
    kit::List* list_ = nullptr;
    kit::Button* editBtn_ = nullptr;
    kit::Button* removeBtn_ = nullptr;
    kit::Button* enableBtn_ = nullptr;
    kit::Button* disableBtn_ = nullptr;
};

}  // namespace kyt::console
