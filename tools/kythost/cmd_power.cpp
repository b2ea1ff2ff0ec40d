// kythost boot: starts the auto-start services; kythost shutdown: the shutdown control to
// every running service, then the drivers stop. One line per service, "NAME  RESULT".
// A service that had to be ended at shutdown (1053) is reported, but the machine is down
// all the same, so it does not fail the command.
#include "platform/host/scm/machine_power.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/text_table.h"

namespace kyt::kythost {
namespace {

int Report(Context& context, const std::string& what, const hostscm::PowerOutcome& outcome,
           const char* done, os::WinError tolerated) {
    if (outcome.error != os::kErrorSuccess) {
        return Fail(context, what, outcome.error);
    }
    TextTable table;
    const hostscm::ServiceOutcome* failed = nullptr;
    for (const hostscm::ServiceOutcome& o : outcome.services) {
        std::string result =
            o.error == os::kErrorSuccess ? done : "error " + std::to_string(o.error);
        if (o.error != os::kErrorSuccess && o.error == tolerated) {
            result = "ended by force (error " + std::to_string(o.error) + ")";
        } else if (o.error != os::kErrorSuccess && failed == nullptr) {
            failed = &o;
        }
        table.Add({os::Utf16ToUtf8(o.name), result});
    }
    table.Print(context.io.out);
    if (failed != nullptr) {
        return Fail(context, what + " " + os::Utf16ToUtf8(failed->name), failed->error);
    }
    return 0;
}

}  // namespace

int RunBoot(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (!args.empty()) {
        return UsageError(context, "boot");
    }
    if (!RequireMachine(context, "boot", machine)) {
        return 1;
    }
    return Report(context, "boot", hostscm::BootMachine(context.root), "running",
                  os::kErrorSuccess);
}

int RunShutdown(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (!args.empty()) {
        return UsageError(context, "shutdown");
    }
    if (!RequireMachine(context, "shutdown", machine)) {
        return 1;
    }
    constexpr os::WinError kEndedByForce = 1053;
    return Report(context, "shutdown", hostscm::ShutdownMachine(context.root), "stopped",
                  kEndedByForce);
}

}  // namespace kyt::kythost
