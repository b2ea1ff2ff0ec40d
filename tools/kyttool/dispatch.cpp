/*
 * Looks up the first word of the command line in one table and runs that command with the words
 * after it. The usage text is printed from the same table, so a row added there makes a command
 * both callable and listed.
 */
#include <iostream>

#include "tools/kyttool/commands.h"

namespace kyt::tool {
namespace {

struct CommandEntry {
    const char* name;
    const char* usage;
    int (*run)(const Args&, Io&);
};

// Names are compared exactly, letter case included, and the usage lists the rows in this order.
constexpr CommandEntry kCommands[] = {
    {"scenario", "scenario [FILE]", RunScenario},
    {"decipher", "decipher FILE", RunDecipher},
    {"encipher", "encipher < PLAINTEXT > config.db", RunEncipher},
    {"image", "image FILE [--drive D:=DEVICE ...]", RunImage},
    {"show", "show FILE", RunShow},
    {"task", "task list|add|edit|remove|enable|disable CONFIG ...", RunTask},
    {"settings",
     "settings CONFIG [--all | [System=0|1] [AutoLog=0|1] [SysLog=0|1] [ProtSelf=0|1] "
     "[JsonLog=0|1]]",
     RunSettings},
    {"check", "check CONFIG OPERATION WINPATH [--process NAME] [--drive X:=DEVICE ...]", RunCheck},
    {"log", "log FOLDER [--day YYYY-MM-DD]", RunLog},
    {"password", "password CONFIG [--clear]", RunPassword},
};

int Usage(std::ostream& err) {
    err << "usage: kyttool COMMAND ...\n";
    for (const CommandEntry& c : kCommands)
        err << "  kyttool " << c.usage << "\n";
    return 2;
}

}  // namespace

int Main(int argc, char** argv) {
    Io io{std::cin, std::cout, std::cerr};
    if (argc < 2)
        return Usage(io.err);
    const std::string name = argv[1];
    for (const CommandEntry& c : kCommands) {
        // "kyttool task list a.db" gives the words "list" and "a.db"; a command without further
        // words gets an empty list.
        if (name == c.name)
            return c.run(Args(argv + 2, argv + argc), io);
    }
    io.err << "kyttool: unknown command '" << name << "'\n";
    return Usage(io.err);
}

}  // namespace kyt::tool
