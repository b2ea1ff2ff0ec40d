#include "console/window/console_wnd.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "common/text.h"
#include "console/state/console_texts.h"
#include "kit/controls/button.h"
#include "kit/controls/label.h"

namespace kyt::console {
namespace {

constexpr std::uint32_t kWindowIconId = 123;
constexpr std::chrono::milliseconds kRefreshInterval{1000};

constexpr kit::Color kTextColor = 0xFF333333;
constexpr kit::Color kGoodColor = 0xFF1E8E3E;
constexpr kit::Color kBadColor = 0xFFD93025;
constexpr kit::Color kQuietColor = 0xFF999999;

constexpr const char* kCellNames[6] = {"No", "Kind", "Path", "State", "Deny", "Except"};
constexpr std::size_t kPathCell = 2;

void SetLabel(kit::Label* label, std::u16string text, kit::Color color = kTextColor) {
    label->SetTextColor(color);
    label->SetText(std::move(text));
}

kit::Color ColorOf(const ServiceReading& reading) {
    return reading.condition == ServiceCondition::Running ? kGoodColor : kBadColor;
}

kit::Color ColorOf(TaskEffect effect) {
    switch (effect) {
        case TaskEffect::Enabled:
            return kGoodColor;
        case TaskEffect::Disabled:
            return kQuietColor;
        default:
            return kBadColor;
    }
}

std::u16string UpdatedText(const os::LocalTime& at) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", at.hour, at.minute, at.second);
    return u"刷新于 " + Utf8ToWide(text);
}

}  // namespace

CConsoleWnd::CConsoleWnd(std::u16string configPath) : configPath_(std::move(configPath)) {}

CConsoleWnd::~CConsoleWnd() = default;

std::string CConsoleWnd::GetWindowClassName() const {
    return "ConsoleWnd";
}

void CConsoleWnd::OnFinalMessage() {
    // The refresher's thread ends with the window it posts to.
    refresher_.reset();
    WindowImplBase::OnFinalMessage();
    kit::PostQuitMessage(0);
}

void CConsoleWnd::InitWindow() {
    Native()->SetSmallIcon(static_cast<int>(kWindowIconId));
    FindControls();
    StartRefresher();
}

void CConsoleWnd::OnClick(kit::Notify& notify) {
    if (notify.sender == closeBtn_) {
        // Posted: the window must not be destroyed under the paint manager's click.
        PostMessage(kit::kWmSysCommand, kit::kScClose);
    } else if (notify.sender == minBtn_) {
        SendMessage(kit::kWmSysCommand, kit::kScMinimize);
    } else if (notify.sender == refreshBtn_) {
        refresher_->RefreshNow();
    }
}

std::string CConsoleWnd::GetSkinFile() {
    return "Main.xml";
}

intptr_t CConsoleWnd::HandleCustomMessage(const kit::Message& message, bool& handled) {
    if (message.id == kSnapshotReadyMessage && refresher_) {
        if (std::optional<ConsoleSnapshot> snapshot = refresher_->TakeLatest()) {
            ShowSnapshot(*snapshot);
        }
        handled = true;
    } else if (message.id == kit::kWmNcLButtonDblClk) {
        handled = true;  // a fixed-size window: never maximised from the caption
    }
    return 0;
}

void CConsoleWnd::FindControls() {
    kit::PaintManager& manager = GetPaintManager();
    closeBtn_ = manager.Find<kit::Button>("CloseBtn");
    minBtn_ = manager.Find<kit::Button>("MinBtn");
    refreshBtn_ = manager.Find<kit::Button>("RefreshBtn");
    serviceLab_ = manager.Find<kit::Label>("ServiceLab");
    driverLab_ = manager.Find<kit::Label>("DriverLab");
    protectionLab_ = manager.Find<kit::Label>("ProtectionLab");
    configLab_ = manager.Find<kit::Label>("ConfigLab");
    updatedLab_ = manager.Find<kit::Label>("UpdatedLab");
    moreLab_ = manager.Find<kit::Label>("MoreLab");
    for (std::size_t i = 0; i < kTaskRows; ++i) {
        const std::string row = "Task" + std::to_string(i + 1);
        rows_[i].row = manager.FindControl(row);
        for (std::size_t c = 0; c < 6; ++c) {
            rows_[i].cells[c] = manager.Find<kit::Label>(row + kCellNames[c]);
        }
        rows_[i].cells[kPathCell]->SetTextFormat(kit::kTextLeft | kit::kTextVCenter |
                                                 kit::kTextSingleLine | kit::kTextEndEllipsis);
    }
}

void CConsoleWnd::StartRefresher() {
    const kit::WindowId id = Native()->Id();
    const std::u16string path = configPath_;
    refresher_ =
        std::make_unique<StatusRefresher>([path] { return TakeSnapshot(path); },
                                          [id] {
                                              kit::Message ready;
                                              ready.id = kSnapshotReadyMessage;
                                              kit::CurrentPlatform().PostMessage(id, ready);
                                          },
                                          kRefreshInterval);
    refresher_->Start();
}

void CConsoleWnd::ShowSnapshot(const ConsoleSnapshot& snapshot) {
    SetLabel(serviceLab_, ServiceText(snapshot.service), ColorOf(snapshot.service));
    SetLabel(driverLab_, DriverText(snapshot.driver), ColorOf(snapshot.driver));
    const bool known = snapshot.config.status == ConfigStatus::Ok;
    SetLabel(protectionLab_, ProtectionText(snapshot.config),
             known && snapshot.config.protectionOn ? kGoodColor : kBadColor);
    SetLabel(configLab_, ConfigLine(snapshot.config, configPath_), known ? kTextColor : kBadColor);
    SetLabel(updatedLab_, UpdatedText(snapshot.takenAt), kQuietColor);
    ShowTasks(snapshot.config);
}

void CConsoleWnd::ShowTasks(const ConfigView& config) {
    const std::size_t count = config.tasks.size();
    for (std::size_t i = 0; i < kTaskRows; ++i) {
        if (i < count) {
            ShowTask(rows_[i], i + 1, config.tasks[i]);
        }
        rows_[i].row->SetVisible(i < count);
    }
    moreLab_->SetText(MoreTasksText(count > kTaskRows ? count - kTaskRows : 0));
}

void CConsoleWnd::ShowTask(TaskRow& row, std::size_t number, const TaskView& task) {
    SetLabel(row.cells[0], Utf8ToWide(std::to_string(number)));
    SetLabel(row.cells[1], TaskKindText(task));
    SetLabel(row.cells[kPathCell], task.path);
    row.cells[kPathCell]->SetToolTip(task.path);
    SetLabel(row.cells[3], TaskEffectText(task), ColorOf(task.effect));
    SetLabel(row.cells[4], DeniedText(task));
    SetLabel(row.cells[5], ExceptionText(task));
}

}  // namespace kyt::console
