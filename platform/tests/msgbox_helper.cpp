// A program that shows message boxes on a host machine, for the end-to-end tests:
//   kyt_msgbox_helper ROOT COUNT TAG STYLE
// shows COUNT boxes with the texts "TAG 0", "TAG 1", ... and the caption "提醒" in
// the given style (decimal or 0x hex) and prints each answer on its own line. The
// style "folder" opens the folder chooser instead and prints the folder chosen, or
// "cancelled". It is built with the file version 1.2.3.4.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/machine/machine.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "platform/utf8.h"

namespace {

int ChooseFolders(int count, const char* title) {
    kyt::os::FolderRequest request;
    request.title = kyt::os::Utf8ToUtf16(title);
    for (int i = 0; i < count; ++i) {
        std::u16string chosen;
        bool ok = kyt::os::SystemShell().BrowseForFolder(request, chosen) == kyt::os::kErrorSuccess;
        std::printf("%s\n", ok ? kyt::os::Utf16ToUtf8(chosen).c_str() : "cancelled");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    kyt::os::host::UseMachineRoot(argv[1]);
    int count = std::atoi(argv[2]);
    if (std::string(argv[4]) == "folder") {
        return ChooseFolders(count, argv[3]);
    }
    auto style = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 0));
    for (int i = 0; i < count; ++i) {
        std::u16string text = kyt::os::Utf8ToUtf16(std::string(argv[3]) + " " + std::to_string(i));
        std::printf("%d\n", kyt::os::Boxes().Show(0, text, u"提醒", style));
    }
    return 0;
}
