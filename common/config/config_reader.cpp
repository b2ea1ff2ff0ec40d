/*
 * Cuts the plaintext apart by searching for literal markers; there is no general XML parsing.
 * ParseConfigDocument isolates the settings text and the task pieces first and then reads each
 * piece through ReadElements, so a name is looked up only inside its own section. It does not
 * check the root marker; a caller that cares asks HasRootMarker.
 */
#include "common/config/config_reader.h"

#include "common/text.h"

namespace kyt {
namespace {

// Every element of one kind, in the order of its enum.
template <class Element, size_t N>
ElementValues<Element, N> ReadElements(std::string_view text) {
    ElementValues<Element, N> values;
    for (size_t i = 0; i < N; ++i) {
        // The index is cast straight to the enum, so the enumerators must run from 0 to N - 1
        // without gaps.
        const auto element = static_cast<Element>(i);
        values[element] = ExtractElement(text, ElementName(element));
    }
    return values;
}

}  // namespace

bool HasRootMarker(std::string_view plaintext) {
    // A text shorter than the marker gives a shorter piece, which compares unequal.
    return plaintext.substr(0, kRootMarker.size()) == kRootMarker;
}

std::string SettingsText(std::string_view plaintext) {
    return TextBetween(plaintext, "<Settings>", "</Settings>");
}

std::vector<std::string> TaskTexts(std::string_view plaintext) {
    return SplitAnsi(TextBetween(plaintext, "<Tasks>", "</Tasks>"), kTaskTerminator, 0);
}

ConfigSettings ReadSettings(std::string_view settingsText) {
    return ReadElements<SettingElement, kSettingCount>(settingsText);
}

ConfigTask ReadTask(std::string_view taskText) {
    return ReadElements<TaskElement, kTaskElementCount>(taskText);
}

ConfigDocument ParseConfigDocument(std::string_view plaintext) {
    ConfigDocument document;
    document.settings = ReadSettings(SettingsText(plaintext));
    for (const std::string& text : TaskTexts(plaintext))
        document.tasks.push_back(ReadTask(text));
    return document;
}

}  // namespace kyt
