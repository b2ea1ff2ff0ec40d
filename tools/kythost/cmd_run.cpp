// kythost run [--no-wait] [--quiet] WINPATH [ARGS ...]: starts a program of the machine as
// its user would (a new console, not elevated, the machine's environment) with the
// arguments given. It waits for the program and prints its exit code; meanwhile the
// program's console (its output, a batch file's echo) is this command's standard output
// unless --quiet, and its message boxes ask at this command's terminal when it has one,
// as a program run from cmd.exe shares its console. With --no-wait it prints the process
// id and returns at once, and the program keeps a console of its own, as with `start`:
// nothing of it holds on to our output or terminal once we are gone.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>

#include "platform/host/dialogs/terminal_prompt.h"
#include "platform/host/machine/program_launch.h"
#include "platform/host/process/launch.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {
namespace {

constexpr char kUsage[] = "run [--no-wait] [--quiet] WINPATH [ARGS ...]";

struct RunOptions {
    bool wait = true;
    bool quiet = false;
    std::size_t program = 0;  // index of WINPATH
};

RunOptions ParseOptions(const Args& args) {
    RunOptions options;
    for (; options.program < args.size(); ++options.program) {
        if (args[options.program] == "--no-wait") {
            options.wait = false;
        } else if (args[options.program] == "--quiet") {
            options.quiet = true;
        } else {
            break;
        }
    }
    return options;
}

// The console's output is opened by the launcher in this process, so this names our own
// standard output (terminal, pipe or file); empty when it cannot be reopened (a socket).
std::string OwnOutput() {
    constexpr char kPath[] = "/proc/self/fd/1";
    const int fd = ::open(kPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    ::close(fd);
    return kPath;
}

// Hands our terminal to the program's message boxes, or none (never one we inherited).
void PassTerminal(host::LaunchSpec& spec, bool handOver) {
    const std::string prefix = std::string(os::host::kTerminalVariable) + "=";
    auto& environment = spec.environment;
    environment.erase(
        std::remove_if(environment.begin(), environment.end(),
                       [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; }),
        environment.end());
    const char* terminal =
        handOver && ::isatty(STDIN_FILENO) == 1 ? ::ttyname(STDIN_FILENO) : nullptr;
    if (terminal != nullptr) {
        spec.environment.push_back(prefix + terminal);
    }
}

// A host path ("/usr/bin/x") names no drive; the error says what run takes.
int FailLaunch(Context& context, const std::string& program, os::WinError error) {
    if (!program.empty() && program[0] == '/') {
        context.io.err << "kythost: run " << program << ": error " << error << ": " << program
                       << " is a host path; run takes a Windows path on one of the machine's "
                          "drives (kythost drives lists them)\n";
        return 1;
    }
    return Fail(context, "run " + program, error);
}

// The program appended to our output file; our own offset is still where we left it.
void AfterProgramOutput(Context& context) {
    context.io.out.flush();
    ::lseek(STDOUT_FILENO, 0, SEEK_END);  // fails harmlessly on a terminal or pipe
}

int Wait(Context& context, const std::string& what, const host::ProcessHandle& process) {
    if (host::WaitForProcessExit(process, -1) != host::WaitOutcome::Exited) {
        return Fail(context, what, os::kErrorInvalidHandle);
    }
    std::optional<std::uint32_t> code = host::ProcessExitCode(process);
    AfterProgramOutput(context);
    context.io.out << "exit code " << (code ? std::to_string(*code) : "unknown") << "\n";
    return 0;
}

}  // namespace

int RunRun(const Args& args, Context& context) {
    const RunOptions options = ParseOptions(args);
    if (args.size() <= options.program) {
        return UsageError(context, kUsage);
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "run", machine)) {
        return 1;
    }
    const std::string& program = args[options.program];
    host::LaunchSpec spec;
    os::WinError error = os::host::BuildLaunchSpec(*machine, os::Utf8ToUtf16(program), false, spec);
    if (error != os::kErrorSuccess) {
        return FailLaunch(context, program, error);
    }
    spec.arguments.insert(spec.arguments.end(),
                          args.begin() + static_cast<long>(options.program) + 1, args.end());
    PassTerminal(spec, options.wait);
    context.io.out.flush();  // what we printed comes before what the program prints
    if (options.wait && !options.quiet) {
        spec.consoleLog = OwnOutput();
    }
    host::LaunchResult started = host::StartProgram(context.root, spec);
    if (started.error != os::kErrorSuccess) {
        return Fail(context, "run " + program, started.error);
    }
    if (!options.wait) {
        context.io.out << "process id " << started.process.Pid() << "\n";
        return 0;
    }
    return Wait(context, "run " + program, started.process);
}

}  // namespace kyt::kythost
