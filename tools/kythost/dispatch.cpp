/*
 * Turns a command line into one call of a command function and the exit status it gives. Main
 * takes off an optional root option, makes the root absolute, sets it for this process and its
 * children, then looks up the next word in a table that pairs a name with its usage and function.
 * The words after the name and a Context with the root and both streams go to that function.
 * Commands report failures through Fail, UsageError and RequireMachine, which write to the
 * context's error stream.
 */
#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include "platform/host/machine/machine.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/error_text.h"

namespace kyt::kythost {
namespace {

// reg add|delete and sc failure|config live beside the older verbs in files of their own.
int RunRegCommand(const Args& args, Context& context) {
    // The empty test must come first, since a bare `reg` has no args[0]; it goes to RunReg. The
    // verb stays in args, so `reg add KEY` reaches RunRegWrite as {"add", "KEY"}. The match is
    // exact: "ADD" goes to RunReg.
    const bool writes = !args.empty() && (args[0] == "add" || args[0] == "delete");
    return writes ? RunRegWrite(args, context) : RunReg(args, context);
}

int RunScCommand(const Args& args, Context& context) {
    // A missing or unknown verb falls to RunSc, so only these two words reach RunScConfig.
    const bool config = !args.empty() && (args[0] == "failure" || args[0] == "config");
    return config ? RunScConfig(args, context) : RunSc(args, context);
}

// `usage` repeats the command's name, because Help prints it straight after "kythost ".
struct CommandEntry {
    const char* name;
    const char* usage;
    int (*run)(const Args&, Context&);
};

// A command can be reached and shows up in the help only through a row here. The rows are listed
// in this order, and Main takes the first equal name, so a second row of the same name would never
// run.
constexpr CommandEntry kCommands[] = {
    {"init", "init [--reset] [--width 32|64] [--user NAME] [--no-admin] [--map X:=HOSTDIR ...]",
     RunInit},
    {"drives", "drives", RunDrives},
    {"set", "set [KEY=VALUE ...]  (width, windows, user, codepage, admin, elevation)", RunSet},
    {"run", "run [--no-wait] [--quiet] WINPATH [ARGS ...]", RunRun},
    {"boot", "boot", RunBoot},
    {"shutdown", "shutdown", RunShutdown},
    {"sc", "sc query|start|stop|delete|create|config|failure NAME ...", RunScCommand},
    {"reg", "reg query|add|delete KEY ... [/reg:32]", RunRegCommand},
    {"dbgview", "dbgview [--follow]", RunDbgView},
    {"eventlog", "eventlog [--follow]", RunEventLog},
    {"boxes", "boxes", RunBoxes},
    {"answer", "answer [--clear | yes|no|ok|cancel|...|ID|folder=PATH ...]", RunAnswer},
    {"fltmc", "fltmc [filters|instances]", RunFltmc},
    {"ui",
     "ui list | controls ID | click ID NAME | type ID NAME TEXT | select ID LIST N |\n"
     "          drop ID WINPATH... | shot ID FILE.png | close ID | wait [--timeout SECONDS] "
     "PROGRAM",
     RunUi},
};

// Serves both a bad root option and a missing command. It takes a stream and not a Context, since
// Main has not built one yet.
int Usage(std::ostream& err) {
    err << "kythost: error 87: usage: kythost [--root DIR] COMMAND ... (kythost help lists "
           "them)\n";
    return 1;
}

int Help(std::ostream& out) {
    out << "usage: kythost [--root DIR | --root=DIR] COMMAND ...\n";
    // The prefix "  kythost " is ten characters wide, so the ten spaces after the line break in
    // the `ui` usage put its second line under the first.
    for (const CommandEntry& c : kCommands) {
        out << "  kythost " << c.usage << "\n";
    }
    out << "Forms of sc and reg (as sc.exe and reg.exe take them):\n"
           "  sc create NAME binPath= CMD [type= own|kernel] [start= boot|system|auto|demand|"
           "disabled]\n"
           "            [error= ignore|normal|severe|critical] [DisplayName= TEXT] [group= G] "
           "[depend= A/B]\n"
           "  sc config NAME with any of the create options after the name\n"
           "  sc failure NAME [reset= SECONDS] [actions= restart/MS/run/MS/reboot/MS...] "
           "[reboot= MSG] [command= CMD]\n"
           "  reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_EXPAND_SZ|REG_MULTI_SZ|REG_DWORD|"
           "REG_QWORD|REG_BINARY] [/s SEP] [/d DATA]\n"
           "  reg delete KEY [/v NAME | /ve | /va]\n"
           "Output of ui (tab-separated, texts on one line with \\t \\n escaped):\n"
           "  ui list      ID  PID  PROGRAM  TITLE\n"
           "  ui controls  NAME  KIND  X  Y  WIDTH  HEIGHT  STATES  TEXT\n"
           "               KIND: button|edit|label|option|checkbox|list|listrow|tablayout|...\n"
           "               STATES: enabled|disabled,visible|hidden[,readonly][,selected]\n"
           "               a list's rows follow it as LIST.1, LIST.2, ... (cells joined by "
           "\" | \"),\n"
           "               a password edit's text as one ● per character\n"
           "  ui select    N is a row from 1; it is selected as a click on it would be\n"
           "  errors: 1400 no such window, 1168 no such control, 87 another kind of control\n"
           "          or no such row, 5 a read-only or disabled edit, a disabled list or a\n"
           "          refused drop, 1460 time-out\n";
    out << "The machine is the folder DIR (default $KYT_HOST_ROOT, else\n"
           "${XDG_DATA_HOME:-~/.local/share}/kytguard/machine).\n"
           "run WINPATH and sc create binPath= take Windows paths of the machine's drives\n"
           "(C:\\KytSoft\\x.exe; kythost drives lists where each drive lies), not host paths.\n";
    return 0;
}

// "--root DIR" or "--root=DIR" before the command; an empty DIR is a usage error, never
// the default machine.
bool ParseRoot(const Args& words, std::size_t& at, std::string& root) {
    constexpr std::string_view kJoined = "--root=";
    if (at < words.size() && words[at] == "--root") {
        // "--root" as the last word has no DIR after it.
        if (at + 1 >= words.size()) {
            return false;
        }
        root = words[at + 1];
        at += 2;
        return !root.empty();
    }
    // substr cuts a word shorter than the prefix to what it has, so "run" is compared as "run" and
    // simply differs.
    if (at < words.size() && std::string_view(words[at]).substr(0, kJoined.size()) == kJoined) {
        root = words[at].substr(kJoined.size());
        ++at;
        return !root.empty();
    }
    // No root option is no error: `root` stays empty, which tells Main to take the default, and
    // `at` stays on the command. With {"--root=/m", "drives"} the return above leaves root "/m"
    // and at 1.
    return true;
}

std::string AbsoluteRoot(const std::string& root) {
    std::error_code ignored;
    // lexically_normal works on the text alone, so the folder need not exist yet, as before
    // `init`. It keeps a trailing slash, which the loop drops: "/tmp/x/../m/" becomes "/tmp/m/"
    // and then "/tmp/m". The size test keeps "/" itself.
    std::string path = std::filesystem::absolute(root, ignored).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Child programs (services, `run`) find the same machine through the environment.
void SelectRoot(const std::string& root) {
    // The last argument of setenv replaces an inherited value, so children follow --root and not
    // the variable kythost was started with. The path must be absolute by now, since a child may
    // work in another folder.
    os::host::UseMachineRoot(root);
    ::setenv("KYT_HOST_ROOT", root.c_str(), 1);
}

// The message as the command shows it: Windows' "%1" place filled, and error 5 of a
// machine made with --no-admin explained, since its cause is not the program's.
std::string ShownText(os::WinError code) {
    std::string text = ErrorText(code);
    if (std::string::size_type at = text.find("%1"); at != std::string::npos) {
        text.replace(at, 2, "The program");
    }
    // The code is tested first, so the current machine is asked for its settings only on error 5.
    if (code == os::kErrorAccessDenied && !os::host::CurrentMachine()->Settings().administrator) {
        text +=
            " (this machine was made with --no-admin: its programs, kythost too, are not "
            "administrators; kythost init --reset without --no-admin makes them ones)";
    }
    return text;
}

}  // namespace

// Returning 1 lets a command end with `return Fail(...)`.
int Fail(Context& context, const std::string& what, os::WinError code) {
    context.io.err << "kythost: " << what << ": error " << code << ": " << ShownText(code) << "\n";
    return 1;
}

int UsageError(Context& context, const std::string& usage) {
    context.io.err << "kythost: error 87: usage: kythost " << usage << "\n";
    return 1;
}

bool RequireMachine(Context& context, const std::string& what,
                    std::shared_ptr<const os::host::Machine>& machine) {
    os::WinError error = os::host::Machine::Load(context.root, machine);
    if (error == os::kErrorSuccess) {
        return true;
    }
    // A missing machine gets its own text with the way to make one. Otherwise a line number above
    // 0 from BadSettingsLine adds the place in the settings file, and the rest goes to Fail. One
    // message is printed on each path, so callers only return 1.
    if (error == os::kErrorFileNotFound) {
        context.io.err << "kythost: " << what << ": error 2: no host machine at " << context.root
                       << " (kythost init makes one)\n";
    } else if (int line = os::host::BadSettingsLine(context.root); line > 0) {
        context.io.err << "kythost: " << what << ": error " << error << ": " << ErrorText(error)
                       << " (" << context.root << "/machine, line " << line << ")\n";
    } else {
        Fail(context, what, error);
    }
    return false;
}

int Main(int argc, char** argv) {
    Args words(argv + 1, argv + argc);
    std::string root;
    std::size_t at = 0;
    if (!ParseRoot(words, at, root)) {
        return Usage(std::cerr);
    }
    if (at >= words.size()) {
        return Usage(std::cerr);
    }
    // Help is answered before any root is worked out, so it needs no machine.
    if (words[at] == "help" || words[at] == "-h" || words[at] == "--help") {
        return Help(std::cout);
    }
    root = AbsoluteRoot(root.empty() ? os::host::DefaultRoot() : root);
    SelectRoot(root);
    Context context{root, Io{std::cout, std::cerr}};
    for (const CommandEntry& c : kCommands) {
        if (words[at] == c.name) {
            // The command's own name is left out: for `--root /m sc query X`, `at` is 2 and the
            // function gets {"query", "X"}.
            return c.run(Args(words.begin() + static_cast<long>(at) + 1, words.end()), context);
        }
    }
    std::cerr << "kythost: error 87: unknown command '" << words[at] << "'\n";
    return 1;
}

}  // namespace kyt::kythost
