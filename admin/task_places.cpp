/*
 * Decides where the places of a task end, on both sides of storage: it closes a folder path before
 * it is stored, and finds stored texts that lack the "\".
 */
#include "admin/task_places.h"

#include <cctype>

#include "admin/text_936.h"
#include "common/config/protection_config.h"
#include "common/text.h"

namespace kyt::admin {

std::string FolderPlace(std::string normalised) {
    if (normalised.empty() || normalised.back() != '\\')
        normalised += '\\';
    return normalised;
}

bool IsDrivePlace(std::string_view ansi) {
    // The cast matters: lead bytes of code page 936 are above 7F, and std::isalpha is undefined
    // for negative values.
    return ansi.size() >= 2 && std::isalpha(static_cast<unsigned char>(ansi[0])) && ansi[1] == ':';
}

Namesakes NamesakesOf(const ConfigTask& task) {
    Namesakes found;
    if (IsFlagOn(task[TaskElement::File]))
        return found;
    const std::string& path = task[TaskElement::MainPath];
    found.path = !path.empty() && !EndsInSeparator936(path);
    // Empty pieces are dropped before counting, so in "a||b" the index of b is 1.
    const auto pieces = SplitAnsi(task[TaskElement::SubPath], "|", 0);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (IsDrivePlace(pieces[i]) && !EndsInSeparator936(pieces[i]))
            found.exceptions.push_back(i);
    }
    return found;
}

}  // namespace kyt::admin
