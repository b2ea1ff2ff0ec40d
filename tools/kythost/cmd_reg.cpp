// kythost reg query KEY [/reg:32]: a key as `reg query` shows it (a 64-bit reg.exe; /reg:32
// reads the 32-bit view), straight from the machine's registry file.
#include <ostream>

#include "platform/host/registry/dump.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {

int RunReg(const Args& args, Context& context) {
    constexpr char kUsage[] = "reg query KEY [/reg:32]";
    const bool view32 = args.size() == 3 && (args[2] == "/reg:32" || args[2] == "/REG:32");
    if (args.size() < 2 || args[0] != "query" || (args.size() == 3 && !view32) || args.size() > 3) {
        return UsageError(context, kUsage);
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "reg query", machine)) {
        return 1;
    }
    hostreg::Registry registry(hostreg::Registry::FileUnderRoot(context.root),
                               {machine->Settings().processorWidth == 64});
    std::string text;
    hostreg::Status status = hostreg::DumpPath(registry, os::Utf8ToUtf16(args[1]),
                                               view32 ? hostreg::kKeyWow64_32Key : 0, text);
    if (status == hostreg::kFileNotFound) {
        // reg.exe's own words for a key that is not there.
        context.io.err << "kythost: reg query " << args[1]
                       << ": error 2: The system was unable to find the specified registry key "
                          "or value.\n";
        return 1;
    }
    if (status != hostreg::kOk) {
        return Fail(context, "reg query " + args[1], static_cast<os::WinError>(status));
    }
    context.io.out << text;
    return 0;
}

}  // namespace kyt::kythost
