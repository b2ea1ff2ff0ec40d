/*
 * Turns operation words into flags and the elements of a task into letter masks. All of it rests
 * on one order of the kinds: the word table, the letter table and each run of six TaskElement
 * values are walked with the same index.
 */
#include "tools/kyttool/task_ops.h"

#include <string_view>

#include "common/text.h"

namespace kyt::tool {
namespace {

constexpr std::string_view kOpNames[kProtectedKindCount] = {"read", "write",  "delete",
                                                            "exec", "create", "rename"};
// Same order as kOpNames: index 3 is both "exec" and X.
constexpr char kKindLetters[] = "RWDXCN";

}  // namespace

bool ParseOps(const std::string& text, OpsFlags& flags) {
    flags = {};
    for (const std::string& word : SplitAnsi(text, ",", 0)) {
        size_t i = 0;
        while (i < kProtectedKindCount && kOpNames[i] != word)
            ++i;
        // Flags of the words before an unknown one stay set, so flags count only when true is
        // returned.
        if (i == kProtectedKindCount)
            return false;
        flags[i] = true;
    }
    return !text.empty();
}

std::string OpsMask(const ConfigTask& task, TaskElement first) {
    std::string mask;
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        const auto element = static_cast<TaskElement>(static_cast<size_t>(first) + i);
        mask.push_back(IsFlagOn(task[element]) ? kKindLetters[i] : '-');
    }
    return mask;
}

std::string DeniedMask(const ConfigTask& task) {
    std::string mask = OpsMask(task, TaskElement::NoRead);
    if (IsFlagOn(task[TaskElement::Audit])) {
        // 'W' becomes 'w'. The dash has to be left alone, since the same shift would turn it into
        // 'M'.
        for (char& c : mask)
            c = c == '-' ? c : static_cast<char>(c - 'A' + 'a');
    }
    return mask;
}

std::string NamesakeNote(const std::string& text) {
    // Drops the first word. Without a space, npos + 1 wraps to 0 and the whole text is taken as
    // the place.
    const std::string place = text.substr(text.find(' ') + 1);
    return text + " has no closing \\ and so also covers every name that begins the same way (" +
           place + "2\\, " + place + ".old)";
}

}  // namespace kyt::tool
