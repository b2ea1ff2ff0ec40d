#include "common/config/config_reader.h"

#include "common/text.h"

namespace kyt {

bool HasRootMarker(std::string_view plaintext) {
    return plaintext.substr(0, kRootMarker.size()) == kRootMarker;
}

std::string SettingsText(std::string_view plaintext) {
    return TextBetween(plaintext, "<Settings>", "</Settings>");
}

std::vector<std::string> TaskTexts(std::string_view plaintext) {
    return SplitAnsi(TextBetween(plaintext, "<Tasks>", "</Tasks>"), kTaskTerminator, 0);
}

ConfigSettings ReadSettings(std::string_view settingsText) {
    ConfigSettings settings;
    for (size_t i = 0; i < kSettingCount; ++i) {
        const auto element = static_cast<SettingElement>(i);
        settings[element] = ExtractElement(settingsText, ElementName(element));
    }
    return settings;
}

ConfigTask ReadTask(std::string_view taskText) {
    ConfigTask task;
    for (size_t i = 0; i < kTaskElementCount; ++i) {
        const auto element = static_cast<TaskElement>(i);
        task[element] = ExtractElement(taskText, ElementName(element));
    }
    return task;
}

ConfigDocument ParseConfigDocument(std::string_view plaintext) {
    ConfigDocument document;
    document.settings = ReadSettings(SettingsText(plaintext));
    for (const std::string& text : TaskTexts(plaintext))
        document.tasks.push_back(ReadTask(text));
    return document;
}

}  // namespace kyt
