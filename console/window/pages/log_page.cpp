/*
 * Lists one day's log and narrows it by verdict, operation, process and path. A change of day goes
 * through Reload, which reads the file into entries_; a change of filter goes to ShowEntries
 * alone, which works on the entries in memory. Tick calls Reload when the file's length differs
 * from the one last noted.
 */
#include "console/window/pages/log_page.h"

#include <utility>

#include "common/file.h"
#include "common/text.h"
#include "console/state/console_texts.h"
#include "console/window/pages/page_colors.h"
#include "kit/controls/edit.h"
#include "kit/controls/list.h"
#include "kit/controls/option.h"
#include "platform/clock.h"

namespace kyt::console {
namespace {

// Both forms give six cells, matching the list's columns; an unparsed line is shown whole in the
// path column.
std::vector<std::u16string> RowOf(const admin::LogEntry& entry) {
    if (entry.operation.empty()) {
        return {u"", u"", u"", u"", u"", Utf8ToWide(entry.line)};  // a line of another form
    }
    return {Utf8ToWide(entry.time),    Utf8ToWide(entry.verdict),   Utf8ToWide(entry.account),
            Utf8ToWide(entry.process), Utf8ToWide(entry.operation), Utf8ToWide(entry.path)};
}

}  // namespace

LogPage::LogPage(PageHost& host) : host_(host) {}

void LogPage::Bind() {
    kit::PaintManager& controls = host_.Controls();
    dayEd_ = controls.Find<kit::Edit>("DayEd");
    opEd_ = controls.Find<kit::Edit>("OpFilterEd");
    procEd_ = controls.Find<kit::Edit>("ProcFilterEd");
    pathEd_ = controls.Find<kit::Edit>("PathFilterEd");
    refusedOpt_ = controls.Find<kit::Option>("VerdictRefusedOpt");
    recordedOpt_ = controls.Find<kit::Option>("VerdictRecordedOpt");
    list_ = controls.Find<kit::List>("LogList");
    countLab_ = controls.Find<kit::Label>("LogCountLab");
    messageLab_ = controls.Find<kit::Label>("LogMsgLab");
    // Steps from day_, the last valid day, and not from the text in the box, which may be half
    // typed.
    host_.Route(kit::kNotifyClick, "PrevDayBtn",
                [this](kit::Notify&) { ShowDay(ShiftDay(day_, -1)); });
    host_.Route(kit::kNotifyClick, "NextDayBtn",
                [this](kit::Notify&) { ShowDay(ShiftDay(day_, 1)); });
    host_.Route(kit::kNotifyClick, "TodayBtn", [this](kit::Notify&) { Open(); });
    // Text that does not parse leaves the day and the list as they were. Reload is called rather
    // than ShowDay, which would rewrite the box while the user types in it.
    host_.Route(kit::kNotifyTextChanged, "DayEd", [this](kit::Notify&) {
        Day day;
        if (ParseDay(WideToUtf8(dayEd_->GetText()), day)) {
            day_ = day;
            Reload();
        }
    });
    for (const char* filter : {"OpFilterEd", "ProcFilterEd", "PathFilterEd"}) {
        host_.Route(kit::kNotifyTextChanged, filter, [this](kit::Notify&) { ShowEntries(); });
    }
    // "VerdictAllOpt" needs no member: ShowEntries takes neither of the other two being selected
    // as no verdict filter.
    for (const char* verdict : {"VerdictAllOpt", "VerdictRefusedOpt", "VerdictRecordedOpt"}) {
        host_.Route(kit::kNotifySelectChanged, verdict, [this](kit::Notify&) { ShowEntries(); });
    }
}

void LogPage::Open() {
    ShowDay(DayOf(os::SystemClock().Now()));
}

void LogPage::ShowDay(const Day& day) {
    day_ = day;
    dayEd_->SetText(Utf8ToWide(DayText(day)));
    Reload();
}

// The folder is joined without a separator, so LogFolder() has to end in one. The name must match
// the file admin::ReadLogDay opens, or Tick would watch the wrong one.
std::u16string LogPage::DayPath() const {
    return host_.Files().LogFolder() + Utf8ToWide(DayText(day_)) + u".log";
}

void LogPage::Tick() {
    if (GetFileLength(DayPath()) != readLength_) {
        Reload();
    }
}

void LogPage::Reload() {
    // The length is taken before the reading. If it is 900 and the service appends 100 bytes
    // before the read, the next Tick sees 1000 and reads again; taken afterwards, lines added in
    // between could stay unseen until the next append.
    readLength_ = GetFileLength(DayPath());
    entries_ = admin::ReadLogDay(host_.Files().LogFolder(), DayText(day_));
    ShowEntries();
}

void LogPage::ShowEntries() {
    admin::LogFilter filter;
    if (refusedOpt_->IsSelected()) {
        filter.verdict = "拦截";
    } else if (recordedOpt_->IsSelected()) {
        filter.verdict = "未拦截";
    }
    filter.operation = WideToUtf8(opEd_->GetText());
    filter.process = WideToUtf8(procEd_->GetText());
    filter.path = WideToUtf8(pathEd_->GetText());
    const std::vector<admin::LogEntry> shown = admin::Filter(entries_, filter);
    std::vector<std::vector<std::u16string>> rows;
    // Entries come newest first, so stopping early drops the oldest. With 700 matches the list has
    // 500 rows, the count line still says 700, and the note tells of the cut.
    for (std::size_t i = 0; i < shown.size() && i < kMaxLogRows; ++i) {
        rows.push_back(RowOf(shown[i]));
    }
    list_->SetRows(std::move(rows));
    SetLabel(countLab_,
             u"共 " + NumberText(entries_.size()) + u" 条，符合条件 " + NumberText(shown.size()) +
                 u" 条",
             kQuietColor);
    std::u16string note;
    // Speaks of the day's entries before filtering; when just the filter matches nothing, the note
    // stays empty and the count line shows 0.
    if (entries_.empty()) {
        note = u"这一天没有拦截记录";
    } else if (shown.size() > kMaxLogRows) {
        note = u"只列出最新的 " + NumberText(kMaxLogRows) + u" 条";
    }
    SetLabel(messageLab_, note, kQuietColor);
}

}  // namespace kyt::console
