#include "common/config/config_writer.h"

namespace kyt {
namespace {

template <class Element>
void AppendElement(std::string& out, Element element, std::string_view value) {
    const std::string_view name = ElementName(element);
    out.append("<").append(name).append(">");
    out.append(value);
    out.append("</").append(name).append(">");
}

// An empty Audit is left out: the task reads the same and keeps its older form.
void AppendTaskRange(std::string& out, const ConfigTask& task, TaskElement first,
                     TaskElement last) {
    for (size_t i = static_cast<size_t>(first); i <= static_cast<size_t>(last); ++i) {
        const auto element = static_cast<TaskElement>(i);
        if (element != TaskElement::Audit || !task[element].empty())
            AppendElement(out, element, task[element]);
    }
}

}  // namespace

std::string BuildTaskText(const ConfigTask& task) {
    std::string out;
    AppendTaskRange(out, task, TaskElement::File, TaskElement::MainPath);
    // With an empty SubPath the allowances are dropped even if the task holds values for them;
    // they read back as empty texts.
    if (!task[TaskElement::SubPath].empty()) {
        AppendTaskRange(out, task, TaskElement::SubPath, TaskElement::SubYesRaname);
    }
    return out;
}

std::string BuildConfigDocument(const ConfigDocument& document) {
    std::string out(kRootMarker);
    out.append("<Settings>");
    for (size_t i = 0; i < kSettingCount; ++i) {
        const auto element = static_cast<SettingElement>(i);
        if (element != SettingElement::JsonLog || !document.settings[element].empty()) {
            AppendElement(out, element, document.settings[element]);
        }
    }
    out.append("</Settings><Tasks>");
    for (const ConfigTask& task : document.tasks) {
        out.append(BuildTaskText(task)).append(kTaskTerminator);
    }
    out.append("</Tasks>");
    return out;
}

}  // namespace kyt
