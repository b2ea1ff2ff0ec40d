// "Would this be refused?": for a path, an operation and a program's name, the answer the
// driver would give under config.db as it is now, and the task and exception deciding it,
// from the same decision core the driver runs.
#pragma once

#include <array>

#include "console/window/page_host.h"

namespace kyt::kit {
class Edit;
class Label;
class Option;
}  // namespace kyt::kit

namespace kyt::console {

class CheckPage {
  public:
    explicit CheckPage(PageHost& host);

    void Bind();

  private:
    void Check();
    void Show(const std::u16string& answer, kit::Color color, const std::u16string& task,
              const std::u16string& exception, const std::u16string& device);

    PageHost& host_;
    kit::Edit* pathEd_ = nullptr;
    kit::Edit* processEd_ = nullptr;
    std::array<kit::Option*, 6> ops_{};
    kit::Label* answerLab_ = nullptr;
    kit::Label* taskLab_ = nullptr;
    kit::Label* exceptLab_ = nullptr;
    kit::Label* deviceLab_ = nullptr;
};

}  // namespace kyt::console
