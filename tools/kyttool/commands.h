// kyttool: developer and administrator tool over the shared code.
// Each command lives in its own file and is listed in dispatch.cpp.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kyt::tool {

struct Io {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using Args = std::vector<std::string>;  // the words after the command name

int RunScenario(const Args& args, Io& io);
int RunDecipher(const Args& args, Io& io);
int RunEncipher(const Args& args, Io& io);
int RunImage(const Args& args, Io& io);
int RunShow(const Args& args, Io& io);
int RunTask(const Args& args, Io& io);
int RunSettings(const Args& args, Io& io);
int RunCheck(const Args& args, Io& io);
int RunLog(const Args& args, Io& io);
int RunPassword(const Args& args, Io& io);

// Full command line in, exit status out; main() is only this call.
int Main(int argc, char** argv);

}  // namespace kyt::tool
