#include <string>
#include <vector>

#include "tools/kyttool/commands.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "common/text.h"

// Windows hands main its arguments in the ANSI code page; the tool works in UTF-8, so it
// takes the wide command line instead (a path such as D:\网站 would not survive otherwise).
int main() {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return 1;
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(kyt::WideToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    }
    LocalFree(wide);
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return kyt::tool::Main(count, argv.data());
}
#else
int main(int argc, char** argv) {
    return kyt::tool::Main(argc, argv);
}
#endif
