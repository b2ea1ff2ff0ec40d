// Opens the folder chooser of the shell helpers with a folder preselected and prints
// what it returned, for the script that answers the dialog under Xvfb.
// Usage: kyt_wine_chooser ROOT SELECTION (ANSI paths)
#include <cstdio>
#include <string>

#include "common/shell_helpers.h"
#include "common/text.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: kyt_wine_chooser ROOT SELECTION\n");
        return 2;
    }
    std::u16string chosen = u"<unchanged>";
    const bool ok = kyt::ChooseFolder(kyt::AnsiToWide(argv[1]), kyt::AnsiToWide(argv[2]), chosen);
    std::printf("chosen %d %s\n", ok ? 1 : 0, kyt::WideToUtf8(chosen).c_str());
    return 0;
}
