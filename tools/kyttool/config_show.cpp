// kyttool show FILE: settings and tasks of a config.db as an aligned table (UTF-8).
// Flags read as the service reads them (only the exact text "1" is on); every task of
// the file is listed, enabled or not. The console password is never shown.
#include <iomanip>
#include <ostream>
#include <string>

#include "common/config/config_document.h"
#include "common/config/config_reader.h"
#include "common/text.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_tool.h"
#include "tools/kyttool/task_ops.h"

namespace kyt::tool {
namespace {

void ShowSettings(const ConfigSettings& settings, std::ostream& out) {
    out << "Settings\n";
    for (size_t i = 0; i < kSettingCount; ++i) {
        // The cast relies on SettingElement being numbered from 0 to kSettingCount - 1 without
        // gaps.
        const auto element = static_cast<SettingElement>(i);
        const std::string& value = settings[element];
        out << "  " << std::left << std::setw(10) << ElementName(element);
        // Only the presence of a password is printed; the value itself does not reach the stream.
        if (element == SettingElement::SysPass) {
            out << (value.empty() ? "(none)" : "(set)") << "\n";
        } else if (element == SettingElement::Version) {
            // The version is a text and not a flag, so it gets no on/off reading.
            out << Utf8From936(value) << "\n";
        } else {
            // The stored text stands beside its reading, which explains odd values: "1" shows as
            // on, while "yes" or "01" shows as off.
            out << std::setw(8) << Utf8From936(value) << (IsFlagOn(value) ? "on" : "off") << "\n";
        }
    }
}

// Widths of the columns before the path; the number column fits the largest number.
struct Columns {
    int number;
    static constexpr int kEnabled = 9, kType = 6, kDenied = 8, kAllowed = 9;
    // Offset at which the path starts, used to indent the exception lines. With up to nine tasks
    // number is 3, so the sum is 2 + 3 + 9 + 6 + 8 + 9 = 37.
    size_t Path() const {
        return static_cast<size_t>(2 + number + kEnabled + kType + kDenied + kAllowed);
    }
};

// std::setw holds for one item only, so it is repeated before each column, while std::left stays
// in force. The widths must match Columns::Path, or the exceptions no longer line up under the
// path.
void ShowTask(size_t number, const ConfigTask& task, const Columns& c, std::ostream& out) {
    // Allowed operations apply to exceptions only, so without any the column stays blank but keeps
    // its width.
    const bool hasExceptions = !task[TaskElement::SubPath].empty();
    out << "  " << std::left << std::setw(c.number) << number << std::setw(c.kEnabled)
        << (IsFlagOn(task[TaskElement::Enabled]) ? "yes" : "no") << std::setw(c.kType)
        << (IsFlagOn(task[TaskElement::File]) ? "file" : "dir") << std::setw(c.kDenied)
        << DeniedMask(task) << std::setw(c.kAllowed)
        << (hasExceptions ? OpsMask(task, TaskElement::SubYesRead) : "")
        << Utf8From936(task[TaskElement::MainPath]) << "\n";
    for (const std::string& piece : SplitAnsi(task[TaskElement::SubPath], "|", 0)) {
        out << std::string(c.Path(), ' ') << "| " << Utf8From936(piece) << "\n";
    }
}

void ShowTasks(const std::vector<ConfigTask>& tasks, std::ostream& out) {
    out << "\nTasks: " << tasks.size() << "\n";
    // An empty file ends after "Tasks: 0", without header or legend.
    if (tasks.empty())
        return;
    // The digits of the largest number plus two blanks: 12 tasks give 2 + 2 = 4.
    const Columns c{static_cast<int>(std::to_string(tasks.size()).size()) + 2};
    out << "  " << std::left << std::setw(c.number) << "#" << std::setw(c.kEnabled) << "Enabled"
        << std::setw(c.kType) << "Type" << std::setw(c.kDenied) << "Denied" << std::setw(c.kAllowed)
        << "Allowed"
        << "Path\n";
    for (size_t i = 0; i < tasks.size(); ++i)
        ShowTask(i + 1, tasks[i], c, out);
    out << "\nKinds: R read, W write, D delete, X execute, C create, N rename. Allowed applies "
           "to the exceptions listed under a path.\n";
    // The audit legend is printed once, at the first task in audit mode, and left out when there
    // is none.
    for (const ConfigTask& task : tasks) {
        if (IsFlagOn(task[TaskElement::Audit])) {
            out << "Denied in lower case: the task is in audit mode, it records these operations "
                   "and refuses none.\n";
            break;
        }
    }
}

}  // namespace

int RunShow(const Args& args, Io& io) {
    std::string plaintext;
    // LoadPlaintext returns false both for a wrong number of arguments and for a file it cannot
    // read; the argument count tells them apart, 2 for the first and 1 for the second.
    if (!LoadPlaintext(args, "show FILE", io, plaintext))
        return args.size() == 1 ? 1 : 2;
    const ConfigDocument document = ParseConfigDocument(plaintext);
    ShowSettings(document.settings, io.out);
    ShowTasks(document.tasks, io.out);
    return FinishOutput(io);
}

}  // namespace kyt::tool
