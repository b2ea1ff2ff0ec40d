// kyttool scenario [FILE]: drives one fresh driver core through the lines of a
// UTF-8 text (stdin without FILE) and prints what the core answers.
//
// Lines (blank lines and lines starting with '#' are skipped):
//   message HEX [out=N]     OnMessage with these bytes; prints
//                           "status 0x%08X returned N", then "reply HEX" when N > 0
//   rules FILE              command 0 with the bytes of FILE; prints "status 0x%08X"
//   prefix TEXT             command 1 with TEXT; prints the status
//   drivemap D:=DEVICE ...  command 3, one 68-byte record per pair; prints the status
//   process PID NAME IMAGE [admin=0]
//                           short name and device image path of PID; admin=0: it
//                           runs without administrator rights (default admin=1)
//   exists PATH             PATH exists for the existence test
//   clock H:M:S             the local time ClockText reads from now on (0:0:0 at start)
//   request major=N [options=0xHEX] [class=N] path=TEXT pid=N [target=TEXT] [nofileobject]
//                           PreOperation; prints "pass" or "deny"
//   launch parent=N pid=N create=0/1 creator=PID
//                           OnProcessCreate on the creator's thread; prints "run" or
//                           "terminated 5"
//   drain [out=N]           command 2; prints "returned N" and each record on a line
//   settings                prints the settings, rule count, prefix, drive map size and
//                           queued record count
//   ruleset / rule / sendrules   build a rule-set image in memory and send it as
//                           command 0 (see scenario_ruleset.h)
//
// Words are separated by blanks. A text with spaces is written in double quotes,
// as a whole word or as a value: path="\Device\HarddiskVolume2\My Site\a.txt\".
// Quotes have no escapes (Windows names cannot hold '"'); an empty text is "".
// HEX is digits of either case, in groups separated by blanks, each group whole
// bytes: "message 02000000 0C000000 00000000". A message without HEX has no input
// buffer. out=N is decimal from 0 (no output buffer) to 16777216; the default is
// 2097152, the queue's capacity. A drain whose buffer is smaller than the queued
// bytes returns 0 and the records stay queued, as the driver does.
// A relative rules FILE is found from the scenario file's folder (stdin: the
// current directory). exists PATH is written as the request's path= (no trailing
// "\") and compared ignoring ASCII case, as Windows file systems do.
// A process id without a process line has no process object: no name, no image.
// During a request the current process is pid=; during a launch it is creator=.
// Texts are converted UTF-8 -> code page 936 for the core (a character 936 lacks
// becomes "?"); drained records and the prefix are converted back. The core's
// debugger output goes to stderr, so stdout holds only what the lines print.
// A line that cannot be read prints "error: line N: why" and the run goes on.
// Exit status: 0 when the scenario could be read, 1 when FILE cannot be opened.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/kyttool/commands.h"
#include "tools/kyttool/core_machine.h"
#include "tools/scenario/scenario_runner.h"

namespace kyt::tool {

int RunScenario(const Args& args, Io& io) {
    if (args.size() > 1) {
        io.err << "usage: kyttool scenario [FILE]\n";
        return 2;
    }
    // The core's debugger output goes to stderr, so stdout keeps the results alone.
    scenario::CoreMachine machine(io.err);
    if (args.empty())
        return scenario::RunLines(io.in, std::filesystem::current_path(), io.out, io.err, machine,
                                  "kyttool");
    const std::filesystem::path file = std::filesystem::u8path(args[0]);
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec)) {
        io.err << "kyttool: cannot open '" << args[0] << "': it is a folder\n";
        return 1;
    }
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        io.err << "kyttool: cannot open '" << args[0]
               << "': " << (errno != 0 ? std::strerror(errno) : "unreadable") << "\n";
        return 1;
    }
    return scenario::RunLines(in, file.parent_path(), io.out, io.err, machine, "kyttool");
}

}  // namespace kyt::tool
