// kythost sc query|start|stop|delete NAME, sc create NAME binPath= CMD [type= own|kernel]
// [start= boot|system|auto|demand|disabled] [error= ignore|normal|severe|critical]
// [DisplayName= TEXT] [group= GROUP] [depend= A/B]: the machine's service manager, called
// through the seam as a program of the machine calls it, with sc.exe's output.
#include <algorithm>
#include <cctype>
#include <ostream>

#include "common/shell_helpers.h"
#include "platform/services.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/sc_status_text.h"

namespace kyt::kythost {
namespace {

// Carries out service commands through the service manager interface and prints the results in the
// style of sc.exe. RunSc checks the word count and the machine, then picks a handler by the first
// word. Query, Start, Stop and Delete open the named service through OpenNamed, each with its own
// access rights, while Create builds a definition from its options and passes it to the manager.
// The handles live in scoped objects for the length of a handler. Failures are reported with the
// name of a Windows service call.
constexpr char kUsage[] = "sc query|start|stop|delete|create NAME ...";
constexpr std::uint32_t kManagerConnect = 0x1;
constexpr std::uint32_t kManagerCreateService = 0x2;
constexpr std::uint32_t kDeleteAccess = 0x10000;

// The manager is declared first so that it is destroyed last: members go in reverse order, the
// service handle before the manager it came from.
struct Opened {
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
};

// Fills opened, which the caller keeps for as long as it uses the service. If the manager cannot
// be opened, the service is not tried and that first error is returned.
os::WinError OpenNamed(const std::string& name, std::uint32_t access, Opened& opened) {
    os::WinError error = os::Services().OpenManager({}, kManagerConnect, opened.manager.out());
    if (error == os::kErrorSuccess) {
        error = os::Services().Open(opened.manager.get(), os::Utf8ToUtf16(name), access,
                                    opened.service.out());
    }
    return error;
}

// Needs a handle opened with the query right, which is why Start asks for it besides the start
// right. If the query fails, the command reports failure even when the start itself worked.
int PrintStatus(Context& context, const std::string& name, const Opened& opened) {
    os::ServiceStatus status;
    os::WinError error = os::Services().QueryStatus(opened.service.get(), status);
    if (error != os::kErrorSuccess) {
        return Fail(context, "sc query " + name + ": QueryServiceStatus", error);
    }
    context.io.out << ServiceStatusText(name, status);
    return 0;
}

int Query(const Args& args, Context& context) {
    Opened opened;
    os::WinError error = OpenNamed(args[1], os::kServiceQueryStatus, opened);
    return error != os::kErrorSuccess
               ? Fail(context, "sc query " + args[1] + ": OpenService", error)
               : PrintStatus(context, args[1], opened);
}

// A service whose command line is a host path ("/usr/bin/x") names no drive: the error says
// what its binPath must be.
int FailStart(Context& context, const std::string& name, os::WinError error) {
    std::u16string image;
    // The stored path is looked up just to choose the message; without one, the plain error is
    // printed.
    if (GetServiceImagePath(os::Utf8ToUtf16(name), image)) {
        std::string path = os::Utf16ToUtf8(image);
        // Strips opening quotes, so that "/usr/bin/x" shows its slash as the first character. If
        // the text is nothing but quotes, the search gives npos, everything is erased and the
        // empty test below applies.
        path.erase(0, path.find_first_not_of('"'));
        if (!path.empty() && path[0] == '/') {
            context.io.err << "kythost: sc start " << name << ": StartService: error " << error
                           << ": its binPath " << os::Utf16ToUtf8(image)
                           << " is a host path; binPath takes a Windows path on one of the "
                              "machine's drives (kythost drives lists them)\n";
            return 1;
        }
    }
    return Fail(context, "sc start " + name + ": StartService", error);
}

int Start(const Args& args, Context& context) {
    Opened opened;
    const std::string what = "sc start " + args[1];
    os::WinError error = OpenNamed(args[1], os::kServiceStart | os::kServiceQueryStatus, opened);
    if (error != os::kErrorSuccess) {
        return Fail(context, what + ": OpenService", error);
    }
    std::vector<std::u16string> arguments;
    // Words after the name become the start arguments: "sc start NAME a b" passes a and b, without
    // the name.
    for (std::size_t i = 2; i < args.size(); ++i) {
        arguments.push_back(os::Utf8ToUtf16(args[i]));
    }
    error = os::Services().Start(opened.service.get(), arguments);
    // Nothing waits here: the status printed is the one found right after the start call returned.
    return error != os::kErrorSuccess ? FailStart(context, args[1], error)
                                      : PrintStatus(context, args[1], opened);
}

int Stop(const Args& args, Context& context) {
    Opened opened;
    const std::string what = "sc stop " + args[1];
    os::WinError error = OpenNamed(args[1], os::kServiceStop | os::kServiceQueryStatus, opened);
    if (error != os::kErrorSuccess) {
        return Fail(context, what + ": OpenService", error);
    }
    os::ServiceStatus status;
    // Control fills in status itself, so no separate query follows, and the stop may still be
    // under way when it is printed.
    error = os::Services().Control(opened.service.get(), os::kServiceControlStop, status);
    if (error != os::kErrorSuccess) {
        return Fail(context, what + ": ControlService", error);
    }
    context.io.out << ServiceStatusText(args[1], status);
    return 0;
}

int Delete(const Args& args, Context& context) {
    Opened opened;
    const std::string what = "sc delete " + args[1];
    os::WinError error = OpenNamed(args[1], kDeleteAccess, opened);
    if (error == os::kErrorSuccess) {
        error = os::Services().Delete(opened.service.get());
    }
    if (error != os::kErrorSuccess) {
        return Fail(context, what + ": DeleteService", error);
    }
    context.io.out << "[SC] DeleteService SUCCESS\n";
    return 0;
}

// The lambda takes unsigned char because tolower is undefined for negative values, which the bytes
// of non-ASCII UTF-8 text are where char is signed.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One word of a choice, as its number.
bool Choose(const std::string& word,
            std::initializer_list<std::pair<const char*, std::uint32_t>> choices,
            std::uint32_t& value) {
    // Only the word is lowered, so the choices must be written in lower case. Without a match,
    // value keeps what it held.
    const std::string lowered = Lower(word);
    for (const auto& [name, number] : choices) {
        if (lowered == name) {
            value = number;
            return true;
        }
    }
    return false;
}

// Expects the name in lower case with its equals sign, as ParseCreate cuts it. An option given
// twice is not refused: the later value replaces the earlier one, which is why depend= clears its
// list first.
bool SetOption(const std::string& option, const std::string& value, os::ServiceDefinition& d) {
    if (option == "binpath=") {
        d.binaryPath = os::Utf8ToUtf16(value);
    } else if (option == "displayname=") {
        d.displayName = os::Utf8ToUtf16(value);
    } else if (option == "group=") {
        d.loadOrderGroup = os::Utf8ToUtf16(value);
    } else if (option == "depend=") {
        d.dependencies.clear();
        // Empty names are dropped. For A//B the pieces are 0 to 1 (A), 2 to 2 (skipped) and 3 to 4
        // (B); start then becomes 5, past the size of 4, and the loop ends.
        for (std::size_t start = 0; start <= value.size();) {
            std::size_t end = std::min(value.find('/', start), value.size());
            if (end > start) {
                d.dependencies.push_back(os::Utf8ToUtf16(value.substr(start, end - start)));
            }
            start = end + 1;
        }
    } else if (option == "type=") {
        return Choose(value, {{"own", 0x10}, {"kernel", 0x1}}, d.serviceType);
    } else if (option == "start=") {
        return Choose(value,
                      {{"boot", 0}, {"system", 1}, {"auto", 2}, {"demand", 3}, {"disabled", 4}},
                      d.startType);
    } else if (option == "error=") {
        return Choose(value, {{"ignore", 0}, {"normal", 1}, {"severe", 2}, {"critical", 3}},
                      d.errorControl);
    } else {
        return false;
    }
    return true;
}

// "binPath= VALUE" as sc.exe takes it; "binPath=VALUE" too.
bool ParseCreate(const Args& args, os::ServiceDefinition& d) {
    d.name = os::Utf8ToUtf16(args[1]);
    // Set before the options are read, so that start= can replace it.
    d.startType = os::kServiceDemandStart;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // Only the first equals sign divides the word, so a value such as a command line may
        // contain more of them.
        std::size_t equals = args[i].find('=');
        if (equals == std::string::npos) {
            return false;
        }
        std::string option = Lower(args[i].substr(0, equals + 1));
        std::string value = args[i].substr(equals + 1);
        // An empty value means the next word is the value, whatever it looks like: "group= type=
        // own" makes type= the group, and own is then refused because it has no equals sign.
        if (value.empty()) {
            if (i + 1 >= args.size()) {
                return false;
            }
            value = args[++i];
        }
        if (!SetOption(option, value, d)) {
            return false;
        }
    }
    // binPath= is the one option that must be present, and it must not be empty.
    return !d.binaryPath.empty();
}

int Create(const Args& args, Context& context) {
    os::ServiceDefinition definition;
    if (!ParseCreate(args, definition)) {
        return UsageError(context,
                          "sc create NAME binPath= CMD [type= own|kernel] [start= auto|demand|...] "
                          "[error= ...] [DisplayName= TEXT] [group= GROUP] [depend= A/B]");
    }
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    // Creating a service takes a right of its own on the manager, beyond the connect right that
    // OpenNamed asks for.
    os::WinError error =
        os::Services().OpenManager({}, kManagerConnect | kManagerCreateService, manager.out());
    if (error == os::kErrorSuccess) {
        error = os::Services().Create(manager.get(), definition, service.out());
    }
    if (error != os::kErrorSuccess) {
        return Fail(context, "sc create " + args[1] + ": CreateService", error);
    }
    context.io.out << "[SC] CreateService SUCCESS\n";
    return 0;
}

}  // namespace

int RunSc(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    // Comes first because the code below reads args[0] and the handlers read args[1] without a
    // further test.
    if (args.size() < 2) {
        return UsageError(context, kUsage);
    }
    if (!RequireMachine(context, "sc " + args[0], machine)) {
        return 1;
    }
    const std::string& verb = args[0];
    // Query, stop and delete take a name and nothing more; with extra words they match no branch
    // and end at the usage text.
    const bool onlyName = args.size() == 2;
    if (verb == "query" && onlyName) {
        return Query(args, context);
    }
    if (verb == "start") {
        return Start(args, context);
    }
    if (verb == "stop" && onlyName) {
        return Stop(args, context);
    }
    if (verb == "delete" && onlyName) {
        return Delete(args, context);
    }
    if (verb == "create") {
        return Create(args, context);
    }
    return UsageError(context, kUsage);
}

}  // namespace kyt::kythost
