// The interception log of one day, newest first, filtered by verdict (拦截, or 未拦截 for
// what a task in audit mode let through), operation word, process and path, and read again
// whenever the day's file has grown (the service appends to it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/log_view.h"
#include "console/state/log_day.h"
#include "console/window/page_host.h"

namespace kyt::kit {
class Edit;
class Label;
class List;
class Option;
}  // namespace kyt::kit

namespace kyt::console {

// At most this many lines are listed; the newest are kept.
inline constexpr std::size_t kMaxLogRows = 500;

class LogPage {
  public:
    explicit LogPage(PageHost& host);

    void Bind();
    // Shows today's log.
    void Open();
    // Once a second while the page is shown: reads the file again when it has changed.
    void Tick();

  private:
    void ShowDay(const Day& day);
    void Reload();
    void ShowEntries();
    std::u16string DayPath() const;

    PageHost& host_;
    Day day_;
    std::uint32_t readLength_ = 0;
    std::vector<admin::LogEntry> entries_;
    kit::Edit* dayEd_ = nullptr;
    kit::Edit* opEd_ = nullptr;
    kit::Edit* procEd_ = nullptr;
    kit::Edit* pathEd_ = nullptr;
    kit::Option* refusedOpt_ = nullptr;
    kit::Option* recordedOpt_ = nullptr;
    kit::List* list_ = nullptr;
    kit::Label* countLab_ = nullptr;
    kit::Label* messageLab_ = nullptr;
};

}  // namespace kyt::console
