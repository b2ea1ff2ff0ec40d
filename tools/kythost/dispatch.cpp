#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <memory>

#include "platform/host/machine.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/error_text.h"

namespace kyt::kythost {
namespace {

struct CommandEntry {
    const char* name;
    const char* usage;
    int (*run)(const Args&, Context&);
};

constexpr CommandEntry kCommands[] = {
    {"init", "init [--width 32|64] [--user NAME] [--no-admin] [--map X:=HOSTDIR ...]", RunInit},
    {"drives", "drives", RunDrives},
    {"run", "run [--no-wait] WINPATH [ARGS ...]", RunRun},
    {"boot", "boot", RunBoot},
    {"shutdown", "shutdown", RunShutdown},
    {"sc", "sc query|start|stop|delete|create NAME ...", RunSc},
    {"reg", "reg query KEY [/reg:32]", RunReg},
    {"dbgview", "dbgview [--follow]", RunDbgView},
    {"boxes", "boxes", RunBoxes},
    {"answer", "answer [yes|no|ok|cancel|...|ID|folder=PATH ...]", RunAnswer},
    {"fltmc", "fltmc [filters|instances]", RunFltmc},
};

int Usage(std::ostream& err) {
    err << "kythost: error 87: usage: kythost [--root DIR] COMMAND ... (kythost help lists "
           "them)\n";
    return 1;
}

int Help(std::ostream& out) {
    out << "usage: kythost [--root DIR] COMMAND ...\n";
    for (const CommandEntry& c : kCommands) {
        out << "  kythost " << c.usage << "\n";
    }
    return 0;
}

std::string AbsoluteRoot(const std::string& root) {
    std::error_code ignored;
    std::string path = std::filesystem::absolute(root, ignored).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Child programs (services, `run`) find the same machine through the environment.
void SelectRoot(const std::string& root) {
    os::host::UseMachineRoot(root);
    ::setenv("KYT_HOST_ROOT", root.c_str(), 1);
}

}  // namespace

int Fail(Context& context, const std::string& what, os::WinError code) {
    context.io.err << "kythost: " << what << ": error " << code << ": " << ErrorText(code) << "\n";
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
    if (error == os::kErrorFileNotFound) {
        context.io.err << "kythost: " << what << ": error 2: no host machine at " << context.root
                       << " (kythost init makes one)\n";
    } else {
        Fail(context, what, error);
    }
    return false;
}

int Main(int argc, char** argv) {
    Args words(argv + 1, argv + argc);
    std::string root;
    std::size_t at = 0;
    if (at < words.size() && words[at] == "--root") {
        if (at + 1 >= words.size()) {
            return Usage(std::cerr);
        }
        root = words[at + 1];
        at += 2;
    }
    if (at >= words.size()) {
        return Usage(std::cerr);
    }
    if (words[at] == "help") {
        return Help(std::cout);
    }
    root = AbsoluteRoot(root.empty() ? os::host::DefaultRoot() : root);
    SelectRoot(root);
    Context context{root, Io{std::cout, std::cerr}};
    for (const CommandEntry& c : kCommands) {
        if (words[at] == c.name) {
            return c.run(Args(words.begin() + static_cast<long>(at) + 1, words.end()), context);
        }
    }
    std::cerr << "kythost: error 87: unknown command '" << words[at] << "'\n";
    return 1;
}

}  // namespace kyt::kythost
