// The access password, asked before the console shows anything when config.db holds one.
#pragma once

#include <functional>

#include "console/window/page_host.h"

namespace kyt::kit {
class Edit;
class Label;
}  // namespace kyt::kit

namespace kyt::console {

class PasswordPage {
  public:
    // `unlocked` runs once the right password was given.
    PasswordPage(PageHost& host, std::function<void()> unlocked);

    void Bind();

  private:
    void Check();

    PageHost& host_;
    std::function<void()> unlocked_;
    int failures_ = 0;
    kit::Edit* passEd_ = nullptr;
    kit::Label* errorLab_ = nullptr;
};

}  // namespace kyt::console
