// kythost sc failure NAME [reset= SECONDS|INFINITE] [actions= ACTION/DELAY[/ACTION/DELAY...]]
//   [reboot= MESSAGE] [command= COMMAND]: the failure actions, as sc.exe sets them
//   (ACTION restart, reboot, run or "", DELAY in milliseconds; reset= is needed with actions=).
// kythost sc config NAME [type= own|kernel] [start= boot|system|auto|demand|disabled]
//   [error= ignore|normal|severe|critical] [binPath= CMD] [DisplayName= TEXT]
//   [group= GROUP] [depend= A/B]: the service's settings, as ChangeServiceConfig stores them
//   in the service's key; they take effect at its next start, as on Windows.
#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"
#include "platform/host/scm/service_keys.h"
#include "platform/services.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {
namespace {

// Changes the settings or the failure actions of an existing service. RunScConfig sends the words
// to Failure or Config, and both first collect the options in a map under lower-cased names.
// Failure turns the map into one change record for the service manager. Config turns each option
// into a registry value and, once the manager has opened the service, writes the values into the
// service's key itself. Both finish parsing before the first service call, so a usage error leaves
// the service untouched.
constexpr char kFailureUsage[] =
    "sc failure NAME [reset= SECONDS] [actions= restart/DELAY/...] [reboot= MSG] [command= CMD]";
constexpr char kConfigUsage[] =
    "sc config NAME [type= own|kernel] [start= auto|demand|...] [error= ...] [binPath= CMD] "
    "[DisplayName= TEXT] [group= GROUP] [depend= A/B]";
constexpr std::uint32_t kManagerConnect = 0x1;
constexpr std::uint32_t kServiceChangeConfig = 0x2;
// Also the largest 32-bit number, so 4294967295 typed as digits means the same as INFINITE.
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

using Options = std::map<std::string, std::string>;  // lower-cased "name=" -> value

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// "option= VALUE" as sc.exe takes it ("option=VALUE" too), each at most once.
bool ParseOptions(const Args& args, Options& options) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        std::string value = word.substr(equals + 1);
        // At the end of the line the value stays empty, so a final "command=" is an option with
        // empty text, whereas sc create refuses that form.
        if (value.empty() && i + 1 < args.size()) {
            value = args[++i];
        }
        // emplace keeps an existing entry and reports false, so "start= auto START= demand" is
        // refused rather than the last one winning.
        if (!options.emplace(Lower(word.substr(0, equals + 1)), value).second) {
            return false;
        }
    }
    return true;
}

// Takes INFINITE in any case, or one to ten decimal digits. number can change even when the result
// is false: 4294967296 is cut to 0 and then refused.
bool ParseCount(const std::string& text, std::uint32_t& number) {
    if (Lower(text) == "infinite") {
        number = kInfinite;
        return true;
    }
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10) {
        return false;
    }
    // Ten digits make at most 9999999999, so stoull cannot overflow and throw. The limit is tested
    // on the wide value because the cast drops the upper bits.
    const unsigned long long value = std::stoull(text);
    number = static_cast<std::uint32_t>(value);
    return value <= kInfinite;
}

// "restart/60000/reboot/0/run/1000" ("" for none).
bool ParseActions(const std::string& text, std::vector<os::ScAction>& actions) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = text.find('/', start);
        // For the last piece slash is npos; npos - start is still at least as long as the rest,
        // and substr stops at the end of the text.
        parts.push_back(text.substr(start, slash - start));
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    // Each action needs its delay, so restart/60000/reboot fails with three parts. The loop below
    // relies on this when it reads parts[i + 1].
    if (parts.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        const std::string kind = Lower(parts[i]);
        os::ScAction action;
        // 0 means no action, but an unknown word gives 0 too; the test below tells them apart by
        // accepting 0 just for an empty word or a literal pair of quotes. So restart/60000 becomes
        // type 1 with 60000 ms, /5000 becomes type 0 with 5000 ms, and stop/0 is refused.
        action.type = kind == "restart" ? 1u : kind == "reboot" ? 2u : kind == "run" ? 3u : 0u;
        if ((action.type == 0 && !kind.empty() && kind != "\"\"") ||
            !ParseCount(parts[i + 1], action.delayMs) || action.delayMs == kInfinite) {
            return false;
        }
        actions.push_back(action);
    }
    return true;
}

// change may be partly filled when the result is false; Failure then returns without using it.
bool FailureChange(const Options& options, os::FailureActionsChange& change) {
    for (const auto& [name, value] : options) {
        if (name == "reset=") {
            if (!ParseCount(value, change.resetPeriodSeconds)) {
                return false;
            }
        } else if (name == "actions=") {
            // Makes the list present, which keeps actions that were given apart from actions that
            // were not mentioned.
            change.actions.emplace();
            if (!ParseActions(value, *change.actions)) {
                return false;
            }
        } else if (name == "reboot=") {
            change.rebootMessage = os::Utf8ToUtf16(value);
        } else if (name == "command=") {
            change.command = os::Utf8ToUtf16(value);
        } else {
            return false;
        }
    }
    // sc.exe needs the reset period with the actions and nothing without one.
    return !options.empty() && options.count("actions=") == options.count("reset=");
}

int Failure(const Args& args, Context& context) {
    Options options;
    os::FailureActionsChange change;
    if (!ParseOptions(args, options) || !FailureChange(options, change)) {
        return UsageError(context, kFailureUsage);
    }
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    os::WinError error = os::Services().OpenManager({}, kManagerConnect, manager.out());
    if (error == os::kErrorSuccess) {
        // The start right is asked for with the change right because Windows demands it of a
        // handle that sets a restart action.
        error = os::Services().Open(manager.get(), os::Utf8ToUtf16(args[1]),
                                    kServiceChangeConfig | os::kServiceStart, service.out());
    }
    if (error == os::kErrorSuccess) {
        error = os::Services().ChangeFailureActions(service.get(), change);
    }
    if (error != os::kErrorSuccess) {
        return Fail(context, "sc failure " + args[1] + ": ChangeServiceConfig2", error);
    }
    context.io.out << "[SC] ChangeServiceConfig2 SUCCESS\n";
    return 0;
}

// The names in choices must be in lower case, as only word is folded. Without a match, value stays
// as it was.
bool Choose(const std::string& word,
            std::initializer_list<std::pair<const char*, std::uint32_t>> choices,
            std::uint32_t& value) {
    for (const auto& [name, number] : choices) {
        if (Lower(word) == name) {
            value = number;
            return true;
        }
    }
    return false;
}

// One registry write, prepared before anything is opened: ConfigValue collects these and
// WriteConfig stores them in order.
struct ValueChange {
    std::u16string name;
    std::uint32_t type = 0;
    hostreg::Bytes bytes;
};

// Returns true in every case so that it can follow Choose after &&; the value is thus added only
// when the word was known. "start= auto" adds a REG_DWORD Start of 2.
bool DwordChange(const char* name, std::uint32_t value, std::vector<ValueChange>& changes) {
    changes.push_back({os::Utf8ToUtf16(name), hostreg::kRegDword, hostreg::DwordBytes(value)});
    return true;
}

// One option as the value ChangeServiceConfig writes into the service's key.
bool ConfigValue(const std::string& name, const std::string& value,
                 std::vector<ValueChange>& changes) {
    std::uint32_t number = 0;
    if (name == "type=") {
        return Choose(value, {{"own", 0x10}, {"kernel", 0x1}}, number) &&
               DwordChange("Type", number, changes);
    }
    if (name == "start=") {
        return Choose(value,
                      {{"boot", 0}, {"system", 1}, {"auto", 2}, {"demand", 3}, {"disabled", 4}},
                      number) &&
               DwordChange("Start", number, changes);
    }
    if (name == "error=") {
        return Choose(value, {{"ignore", 0}, {"normal", 1}, {"severe", 2}, {"critical", 3}},
                      number) &&
               DwordChange("ErrorControl", number, changes);
    }
    const std::u16string text = os::Utf8ToUtf16(value);
    // An empty binPath= fails this test, matches no other name and is refused; an empty display
    // name, group or dependency list is accepted. REG_EXPAND_SZ lets the path contain variables
    // such as %SystemRoot%.
    if (name == "binpath=" && !text.empty()) {
        changes.push_back({u"ImagePath", hostreg::kRegExpandSz, hostreg::SzBytes(text)});
    } else if (name == "displayname=") {
        changes.push_back({u"DisplayName", hostreg::kRegSz, hostreg::SzBytes(text)});
    } else if (name == "group=") {
        changes.push_back({u"Group", hostreg::kRegSz, hostreg::SzBytes(text)});
    } else if (name == "depend=") {
        std::vector<std::u16string> items;
        // Empty pieces are dropped, as an empty string would end a REG_MULTI_SZ list early: A/B/
        // gives A and B, because the last piece starts at the end of the text.
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t end = std::min(text.find(u'/', start), text.size());
            if (end > start) {
                items.push_back(text.substr(start, end - start));
            }
            start = end + 1;
        }
        changes.push_back({u"DependOnService", hostreg::kRegMultiSz, hostreg::MultiSzBytes(items)});
    } else {
        return false;
    }
    return true;
}

constexpr os::WinError kErrorCircularDependency = 1059;
// Ends in a backslash because the service name is appended directly.
constexpr char16_t kServicesKey[] = u"SYSTEM\\CurrentControlSet\\Services\\";

// The service manager opens the service (1060, 1072, 5 as it answers), then the values go
// into its key.
os::WinError WriteConfig(Context& context, const std::string& name,
                         const std::vector<ValueChange>& changes) {
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    os::WinError error = os::Services().OpenManager({}, kManagerConnect, manager.out());
    if (error == os::kErrorSuccess) {
        // The handle is not used for the writes below; opening it lets the manager answer first
        // whether the service exists and may be changed.
        error = os::Services().Open(manager.get(), os::Utf8ToUtf16(name), kServiceChangeConfig,
                                    service.out());
    }
    if (error != os::kErrorSuccess) {
        return error;
    }
    // Relies on RunScConfig having required a machine, as the result of CurrentMachine() is
    // dereferenced directly.
    hostreg::Registry registry(hostreg::Registry::FileUnderRoot(context.root),
                               {os::host::CurrentMachine()->Settings().processorWidth == 64});
    // A separate pass ahead of the writes, so that a circular dependency is refused before any
    // value is stored.
    for (const ValueChange& c : changes) {
        if (c.name == u"DependOnService" &&
            hostscm::DependsOnItself(registry, os::Utf8ToUtf16(name),
                                     hostreg::MultiSzItems(c.bytes))) {
            return kErrorCircularDependency;
        }
    }
    hostreg::Key key;
    error = registry.OpenKey(hostreg::RootKey(hostreg::Hive::LocalMachine, false),
                             kServicesKey + os::Utf8ToUtf16(name), hostreg::kKeyAllAccess, key);
    // After the first failure the remaining values are skipped and that error is kept. This covers
    // a failed OpenKey too, so a key that was not opened is not written to.
    for (const ValueChange& c : changes) {
        if (error == os::kErrorSuccess) {
            error = registry.SetValue(key, c.name, c.type, c.bytes.data(),
                                      static_cast<std::uint32_t>(c.bytes.size()));
        }
    }
    // A missing key means there is no such service, so the registry's code becomes the service
    // manager's own.
    return error == hostreg::kFileNotFound ? 1060 : error;
}

int Config(const Args& args, Context& context) {
    Options options;
    std::vector<ValueChange> changes;
    bool valid = ParseOptions(args, options) && !options.empty();
    for (const auto& [name, value] : options) {
        // The && stops the conversion after the first bad option; changes may then be partly
        // filled, but the usage error returns before it is used.
        valid = valid && ConfigValue(name, value, changes);
    }
    if (!valid) {
        return UsageError(context, kConfigUsage);
    }
    os::WinError error = WriteConfig(context, args[1], changes);
    if (error != os::kErrorSuccess) {
        return Fail(context, "sc config " + args[1] + ": ChangeServiceConfig", error);
    }
    context.io.out << "[SC] ChangeServiceConfig SUCCESS\n";
    return 0;
}

}  // namespace

int RunScConfig(const Args& args, Context& context) {
    // A first word other than failure is handled as config.
    const bool failure = !args.empty() && args[0] == "failure";
    // Verb, name and at least one option: ParseOptions starts at the third word, and the code
    // below reads the first two without a further test.
    if (args.size() < 3) {
        return UsageError(context, failure ? kFailureUsage : kConfigUsage);
    }
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "sc " + args[0], machine)) {
        return 1;
    }
    return failure ? Failure(args, context) : Config(args, context);
}

}  // namespace kyt::kythost
