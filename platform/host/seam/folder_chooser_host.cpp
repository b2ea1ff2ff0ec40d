// Host folder chooser: the next folder answer of the machine's queue, else a prompt
// when standard input is a terminal, else cancelled. As the dialog offers only the
// folders that exist below its root, an answer naming anything else cancels.
#include <sys/stat.h>

#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/dialogs/terminal_prompt.h"
#include "platform/host/machine/machine.h"
#include "platform/host/seam/shell_parts.h"
#include "platform/utf8.h"

namespace kyt::os::host {
namespace {

char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// "D:/web\\" -> "D:\web"; a drive root keeps its backslash ("D:\").
std::u16string Tidy(std::u16string path) {
    for (char16_t& c : path) {
        c = c == u'/' ? u'\\' : c;
    }
    while (path.size() > 3 && path.back() == u'\\') {
        path.pop_back();
    }
    if (path.size() == 2 && path[1] == u':') {
        path += u'\\';
    }
    return path;
}

bool IsBelow(const std::u16string& path, std::u16string root) {
    if (root.empty()) {
        return true;
    }
    root = Tidy(root);
    if (root.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < root.size(); ++i) {
        if (Fold(root[i]) != Fold(path[i])) {
            return false;
        }
    }
    return path.size() == root.size() || root.back() == u'\\' || path[root.size()] == u'\\';
}

bool IsFolder(const Machine& machine, const std::u16string& path) {
    std::string hostPath;
    struct stat st {};
    return machine.MapPath(path, hostPath) == kErrorSuccess && ::stat(hostPath.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool AskTerminal(const FolderRequest& request, std::string& answer) {
    std::string prompt = "\n[" + Utf16ToUtf8(request.title) + "]";
    if (!request.root.empty()) {
        prompt += " below " + Utf16ToUtf8(request.root);
    }
    if (!request.selection.empty()) {
        prompt += " (selected: " + Utf16ToUtf8(request.selection) + ")";
    }
    return AskLine(prompt + "\n  folder (empty line cancels): ", answer);
}

}  // namespace

WinError ChooseFolder(const Machine& machine, const FolderRequest& request,
                      std::u16string& chosen) {
    std::string answer;
    if (!TakeAnswer(machine.MessageBoxFolder(), AnswerKind::kFolder, answer) &&
        !(HasTerminal() && AskTerminal(request, answer))) {
        return kErrorCancelled;
    }
    std::u16string path = Tidy(Utf8ToUtf16(answer));
    if (path.empty() || !IsBelow(path, request.root) || !IsFolder(machine, path)) {
        return kErrorCancelled;
    }
    chosen = path;
    return kErrorSuccess;
}

}  // namespace kyt::os::host
