// kythost: drives the host machine (a Windows machine kept in a folder).
// Each command lives in its own file and is listed in dispatch.cpp.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/host/machine/machine.h"

namespace kyt::kythost {

struct Io {
    std::ostream& out;
    std::ostream& err;
};

struct Context {
    std::string root;  // absolute machine root
    Io io;
};

using Args = std::vector<std::string>;  // the words after the command name

int RunInit(const Args& args, Context& context);
int RunDrives(const Args& args, Context& context);
int RunDbgView(const Args& args, Context& context);
int RunEventLog(const Args& args, Context& context);
int RunReg(const Args& args, Context& context);
int RunRegWrite(const Args& args, Context& context);  // reg add|delete
int RunSc(const Args& args, Context& context);
int RunScConfig(const Args& args, Context& context);  // sc failure|config
int RunBoot(const Args& args, Context& context);
int RunShutdown(const Args& args, Context& context);
int RunRun(const Args& args, Context& context);
int RunBoxes(const Args& args, Context& context);
int RunAnswer(const Args& args, Context& context);
int RunFltmc(const Args& args, Context& context);
int RunSet(const Args& args, Context& context);
int RunUi(const Args& args, Context& context);  // cmd_ui.cpp: the machine's windows

// The one stderr line of a failed command, "kythost: WHAT: error CODE: TEXT"; returns 1.
int Fail(Context& context, const std::string& what, os::WinError code);
// A usage error: error 87 with the command's usage.
int UsageError(Context& context, const std::string& usage);
// Loads the machine at the context's root (error 2 when there is none, reported by Fail).
bool RequireMachine(Context& context, const std::string& what,
                    std::shared_ptr<const os::host::Machine>& machine);

// Full command line in, exit status out; main() is only this call.
int Main(int argc, char** argv);

}  // namespace kyt::kythost
