// The command line of a service's "ImagePath": which program runs and with what arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::hostscm {

// "%SystemRoot%" and "%windir%" (any case) become the Windows folder. A driver's path may
// also start with "\SystemRoot\", "\??\" or be relative to the Windows folder, as the
// kernel reads it.
std::u16string ExpandImagePath(std::u16string_view imagePath, std::u16string_view windowsFolder,
                               bool driver);

struct ProgramCandidate {
    std::u16string program;  // a Windows path
    std::u16string rest;     // the argument text after it
};

// The programs a command line may name, in the order they are to be tried. A quoted first
// word is the only candidate. An unquoted line with blanks is tried from the whole line down
// to its first word, each with ".exe" added when its last component has no extension: the
// longest existing name wins, so a file "C:\Program.exe" cannot stand in for
// "C:\Program Files\...".
std::vector<ProgramCandidate> ProgramCandidates(std::u16string_view commandLine);

// The argument text split as the C runtime of a Windows program splits it: blanks and tabs
// separate, double quotes group, 2n backslashes before a quote are n backslashes and the
// quote counts, 2n+1 are n backslashes and a literal quote, "" inside quotes is one quote.
std::vector<std::u16string> SplitArguments(std::u16string_view text);

}  // namespace kyt::hostscm
