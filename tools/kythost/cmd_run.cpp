// kythost run [--no-wait] WINPATH [ARGS ...]: starts a program of the machine as its user
// would (a new console, not elevated, the machine's environment) with the arguments given.
// It waits for the program and prints its exit code; with --no-wait it prints the process
// id and returns at once.
#include <ostream>

#include "platform/host/process/launch.h"
#include "platform/host/program_launch.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {

int RunRun(const Args& args, Context& context) {
    const bool wait = args.empty() || args[0] != "--no-wait";
    const std::size_t first = wait ? 0 : 1;
    if (args.size() <= first) {
        return UsageError(context, "run [--no-wait] WINPATH [ARGS ...]");
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "run", machine)) {
        return 1;
    }
    const std::string what = "run " + args[first];
    host::LaunchSpec spec;
    os::WinError error =
        os::host::BuildLaunchSpec(*machine, os::Utf8ToUtf16(args[first]), false, spec);
    if (error != os::kErrorSuccess) {
        return Fail(context, what, error);
    }
    spec.arguments.insert(spec.arguments.end(), args.begin() + static_cast<long>(first) + 1,
                          args.end());
    host::LaunchResult started = host::StartProgram(context.root, spec);
    if (started.error != os::kErrorSuccess) {
        return Fail(context, what, started.error);
    }
    if (!wait) {
        context.io.out << "process id " << started.process.Pid() << "\n";
        return 0;
    }
    if (host::WaitForProcessExit(started.process, -1) != host::WaitOutcome::Exited) {
        return Fail(context, what, os::kErrorInvalidHandle);
    }
    std::optional<std::uint32_t> code = host::ProcessExitCode(started.process);
    context.io.out << "exit code " << (code ? std::to_string(*code) : "unknown") << "\n";
    return 0;
}

}  // namespace kyt::kythost
