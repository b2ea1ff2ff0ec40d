#include "console/state/config_view.h"

#include "admin/task_places.h"
#include "common/config/config_document.h"
#include "common/config/config_file.h"
#include "common/config/config_reader.h"
#include "common/config/stored_form.h"
#include "common/file.h"
#include "common/text.h"
#include "platform/text_codec.h"

namespace kyt::console {
namespace {

// The limits of a task the readers of config.db take.
constexpr std::size_t kMaxMainPathBytes = 1024;
constexpr std::size_t kMaxTakenTasks = 64;

// The index here is the index in TaskView::denied, and DeniedText has its words in the same order;
// change all three together.
constexpr TaskElement kProhibitions[6] = {TaskElement::NoRead,   TaskElement::NoWrite,
                                          TaskElement::NoDelete, TaskElement::NoExe,
                                          TaskElement::NoCreate, TaskElement::NoRaname};

// The file is code page 936 whatever the system's ANSI page is.
std::u16string FromCodePage936(const std::string& text) {
    std::u16string wide;
    if (!os::Text().ToWide(os::kCodePage936, text, wide)) {
        wide = AnsiToWide(text);
    }
    return wide;
}

TaskView ViewOfTask(const ConfigTask& task, std::size_t& taken) {
    TaskView view;
    const std::string& path = task[TaskElement::MainPath];
    view.path = FromCodePage936(path);
    view.file = IsFlagOn(task[TaskElement::File]);
    view.audit = IsFlagOn(task[TaskElement::Audit]);
    for (std::size_t i = 0; i < 6; ++i) {
        view.denied[i] = IsFlagOn(task[kProhibitions[i]]);
    }
    view.exceptionPlaces = SplitAnsi(task[TaskElement::SubPath], "|").size();
    const admin::Namesakes namesakes = admin::NamesakesOf(task);
    view.pathCoversNamesakes = namesakes.path;
    view.namesakeExceptions = namesakes.exceptions.size();
    if (!IsFlagOn(task[TaskElement::Enabled])) {
        view.effect = TaskEffect::Disabled;
    } else if (path.empty() || path.size() > kMaxMainPathBytes || taken == kMaxTakenTasks) {
        view.effect = TaskEffect::Ignored;
    } else {
        view.effect = TaskEffect::Enabled;
        ++taken;
    }
    return view;
}

}  // namespace

ConfigView ViewOfDocument(const ConfigDocument& document) {
    ConfigView view;
    view.status = ConfigStatus::Ok;
    view.protectionOn = IsFlagOn(document.settings[SettingElement::System]);
    std::size_t taken = 0;
    for (const ConfigTask& task : document.tasks) {
        view.tasks.push_back(ViewOfTask(task, taken));
    }
    return view;
}

ConfigView ReadConfigView(const std::u16string& path) {
    ConfigView view;
    std::string text;
    if (ReadConfigFileText(path, text) != ConfigFileRead::Ok) {
        view.status = FileExists(path) ? ConfigStatus::Unreadable : ConfigStatus::Missing;
        return view;
    }
    const std::string plaintext = DecipherFromText(text);
    // A wrong key still yields some text; the missing marker is what gives it away.
    if (!HasRootMarker(plaintext)) {
        view.status = ConfigStatus::Undecipherable;
        return view;
    }
    return ViewOfDocument(ParseConfigDocument(plaintext));
}

}  // namespace kyt::console
