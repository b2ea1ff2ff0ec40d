// kythost reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f] [/reg:32]
// kythost reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32]
// reg.exe's changes, straight on the machine's registry file. TYPE: REG_SZ (default),
// REG_EXPAND_SZ, REG_MULTI_SZ (items split at "\0", or at SEP), REG_DWORD and REG_QWORD
// (decimal or 0x hex), REG_BINARY (hex digits), REG_NONE. Nothing is asked: /f is taken
// and not needed. Keys outside HKCU need an administrator, as on Windows.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <ostream>

#include "platform/host/registry/dump.h"
#include "platform/host/registry/value_data.h"
#include "platform/utf8.h"
#include "tools/kythost/commands.h"

namespace kyt::kythost {
namespace {

// Parses a registry change from the command line and applies it directly to the registry file
// under the context's root. RunRegWrite checks the word count and the machine, then hands over to
// Add or Delete. Both fill a RegChange from the switches, open the registry and let OpenTarget
// find the root, check the rights and yield the key to work on. Add turns type and data into bytes
// before the registry is opened, so bad input changes nothing. Errors travel as Windows codes and
// become the exit status at the end of Add or Delete.
constexpr char kAddUsage[] =
    "reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f] [/reg:32]";
constexpr char kDeleteUsage[] = "reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32]";

// The defaults count: an add with only /v NAME writes an empty REG_SZ. An empty string in value
// means the key's default value, which is different from no value at all.
struct RegChange {
    std::string key;
    std::optional<std::string> value;  // none: the key itself
    bool allValues = false;            // /va
    std::string type = "REG_SZ";
    // Two characters, a backslash and a zero, not a NUL byte: this is how the separator looks when
    // typed.
    std::string separator = "\\0";
    std::string data;
    bool view32 = false;
};

bool IsWord(const std::string& word, const char* lower) {
    std::string folded = word;
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded == lower;
}

// The switches after KEY; those taking a value take the next word.
bool ParseSwitches(const Args& args, bool adding, RegChange& change) {
    // Relies on RunRegWrite having made sure of at least two words.
    change.key = args[1];
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A switch whose value is missing fails its own branch, reaches the last test and is
        // refused, so a trailing /v or /d gives the usage text.
        const bool hasValue = i + 1 < args.size();
        // One name per change: a second /v, or /ve after /v, falls through to the refusal.
        if (IsWord(word, "/v") && hasValue && !change.value) {
            change.value = args[++i];
        } else if (IsWord(word, "/ve") && !change.value) {
            change.value = "";
        } else if (IsWord(word, "/va") && !adding) {
            change.allValues = true;
        } else if (IsWord(word, "/t") && hasValue && adding) {
            change.type = args[++i];
            // ValueBytes compares type names exactly and in capitals, so reg_dword has to be
            // folded here.
            for (char& c : change.type) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        } else if (IsWord(word, "/s") && hasValue && adding && !args[i + 1].empty()) {
            // An empty separator is refused by the condition above, because Items would not
            // advance past it and would loop forever.
            change.separator = args[++i];
        } else if (IsWord(word, "/d") && hasValue && adding) {
            // The value is consumed whatever it looks like: in "/d /f" the data is the text /f,
            // not a switch.
            change.data = args[++i];
        } else if (IsWord(word, "/reg:32")) {
            change.view32 = true;
        } else if (!IsWord(word, "/f") && !IsWord(word, "/reg:64")) {
            return false;
        }
    }
    return !(change.allValues && change.value);
}

// Base 0 lets strtoull read the 0x prefix itself: 0x10 gives 16, 10 gives 10. The whole text must
// be used up, so 12x is refused. number may be overwritten even when the result is false.
bool ParseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& number) {
    // strtoull takes a minus and wraps the result, so -1 would come out as 18446744073709551615.
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    // On overflow strtoull returns the largest value, which would pass the REG_QWORD limit, and
    // only errno tells. It is not reset on success, so an old error must be cleared first.
    errno = 0;
    number = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && number <= limit;
}

// Two digits make one byte, in the order written: 0aFF gives 0x0A, 0xFF. Empty text is valid and
// yields no bytes. After a failure the pairs before the bad one are already in bytes.
bool HexBytes(const std::string& text, hostreg::Bytes& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 2) {
        std::uint64_t byte = 0;
        const std::string pair = text.substr(i, 2);
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
            !ParseNumber("0x" + pair, 0xFF, byte)) {
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    return true;
}

// Drops empty items, since an empty string marks the end of a REG_MULTI_SZ list. With the default
// separator, A\0\0B gives A, then an empty piece from 3 to 3 that is skipped, then B.
std::vector<std::u16string> Items(const std::string& data, const std::string& separator) {
    std::vector<std::u16string> items;
    for (std::size_t start = 0; start <= data.size();) {
        // When no separator is left, find gives npos and min turns it into the end of the data;
        // the next start then lies beyond it and ends the loop.
        std::size_t end = std::min(data.find(separator, start), data.size());
        if (end > start) {
            items.push_back(os::Utf8ToUtf16(data.substr(start, end - start)));
        }
        start = end + separator.size();
    }
    return items;
}

// The value's type and bytes from /t and /d; false for an unknown type or bad data.
bool ValueBytes(const RegChange& change, std::uint32_t& type, hostreg::Bytes& bytes) {
    std::uint64_t number = 0;
    if (change.type == "REG_SZ" || change.type == "REG_EXPAND_SZ") {
        type = change.type == "REG_SZ" ? hostreg::kRegSz : hostreg::kRegExpandSz;
        bytes = hostreg::SzBytes(os::Utf8ToUtf16(change.data));
    } else if (change.type == "REG_MULTI_SZ") {
        type = hostreg::kRegMultiSz;
        bytes = hostreg::MultiSzBytes(Items(change.data, change.separator));
    } else if (change.type == "REG_DWORD" && ParseNumber(change.data, 0xFFFFFFFFu, number)) {
        // A bad or too large number fails the condition, matches no later branch and ends in the
        // final false: 4294967296 is refused as REG_DWORD but fits REG_QWORD.
        type = hostreg::kRegDword;
        bytes = hostreg::DwordBytes(static_cast<std::uint32_t>(number));
    } else if (change.type == "REG_QWORD" && ParseNumber(change.data, UINT64_MAX, number)) {
        type = hostreg::kRegQword;
        bytes = hostreg::QwordBytes(number);
    } else if (change.type == "REG_BINARY" || change.type == "REG_NONE") {
        type = change.type == "REG_BINARY" ? hostreg::kRegBinary : hostreg::kRegNone;
        return HexBytes(change.data, bytes);
    } else {
        return false;
    }
    return true;
}

struct OpenedRoot {
    hostreg::Key root;
    std::u16string subKey;
};

// The key's root and path; 2 for an unknown root, 5 outside HKCU for a non-administrator.
os::WinError SplitKey(const RegChange& change, const os::host::Machine& machine,
                      OpenedRoot& opened) {
    hostreg::Hive hive = hostreg::Hive::LocalMachine;
    std::u16string path = os::Utf8ToUtf16(change.key);
    std::u16string_view subKey;
    if (!hostreg::SplitRootedPath(path, hive, subKey)) {
        return os::kErrorFileNotFound;
    }
    if (hive != hostreg::Hive::CurrentUser && !machine.Settings().administrator) {
        return os::kErrorAccessDenied;
    }
    // subKey is a view into the local path, so it is copied before path goes away.
    opened = {hostreg::RootKey(hive, false), std::u16string(subKey)};
    return os::kErrorSuccess;
}

hostreg::Registry OpenRegistry(Context& context, const os::host::Machine& machine) {
    return hostreg::Registry(hostreg::Registry::FileUnderRoot(context.root),
                             {machine.Settings().processorWidth == 64});
}

int Done(Context& context) {
    context.io.out << "The operation completed successfully.\n";
    return 0;
}

// The key a change names, in the view it asks for: created for an add, opened for a delete.
struct Target {
    // Root and path are kept beside the open key because DeleteKey takes them, not the open key.
    OpenedRoot opened;
    std::uint32_t view = 0;
    hostreg::Key key;
};

os::WinError OpenTarget(const RegChange& change, bool create, const os::host::Machine& machine,
                        hostreg::Registry& registry, Target& target) {
    os::WinError error = SplitKey(change, machine, target.opened);
    if (error != os::kErrorSuccess) {
        return error;
    }
    target.view = change.view32 ? hostreg::kKeyWow64_32Key : 0;
    // The view is part of the access when opening, and stays in target.view because a later
    // DeleteKey must name the same view.
    const std::uint32_t access = hostreg::kKeyAllAccess | target.view;
    return create ? registry.CreateKey(target.opened.root, target.opened.subKey, access, target.key)
                  : registry.OpenKey(target.opened.root, target.opened.subKey, access, target.key);
}

int Add(const Args& args, Context& context, const os::host::Machine& machine) {
    RegChange change;
    std::uint32_t type = 0;
    hostreg::Bytes bytes;
    if (!ParseSwitches(args, true, change) || !ValueBytes(change, type, bytes)) {
        return UsageError(context, kAddUsage);
    }
    const std::string what = "reg add " + change.key;
    hostreg::Registry registry = OpenRegistry(context, machine);
    Target target;
    os::WinError error = OpenTarget(change, true, machine, registry, target);
    // Without /v or /ve, creating the key is the whole job.
    if (error == os::kErrorSuccess && change.value) {
        error = registry.SetValue(target.key, os::Utf8ToUtf16(*change.value), type, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
    }
    return error == os::kErrorSuccess ? Done(context) : Fail(context, what, error);
}

// /va: every value of the key, sub-keys kept.
os::WinError DeleteAllValues(hostreg::Registry& registry, const hostreg::Key& key) {
    for (;;) {
        std::u16string name;
        // Index 0 each time: deleting a value moves the later ones down, so a rising index would
        // skip some. An error must end the loop, or the same value would be tried forever.
        os::WinError error = registry.EnumValue(key, 0, name, nullptr, nullptr, nullptr);
        if (error == hostreg::kNoMoreItems) {
            return os::kErrorSuccess;
        }
        if (error == os::kErrorSuccess) {
            error = registry.DeleteValue(key, name);
        }
        if (error != os::kErrorSuccess) {
            return error;
        }
    }
}

int Delete(const Args& args, Context& context, const os::host::Machine& machine) {
    RegChange change;
    if (!ParseSwitches(args, false, change)) {
        return UsageError(context, kDeleteUsage);
    }
    const std::string what = "reg delete " + change.key;
    hostreg::Registry registry = OpenRegistry(context, machine);
    Target target;
    os::WinError error = OpenTarget(change, false, machine, registry, target);
    if (error == os::kErrorSuccess && change.value) {
        error = registry.DeleteValue(target.key, os::Utf8ToUtf16(*change.value));
    } else if (error == os::kErrorSuccess && change.allValues) {
        error = DeleteAllValues(registry, target.key);
    } else if (error == os::kErrorSuccess) {
        // The contents go first and the key itself last, by root and path; if the first step
        // fails, the key is left in place.
        error = registry.DeleteTree(target.key, u"");
        if (error == os::kErrorSuccess) {
            error = registry.DeleteKey(target.opened.root, target.opened.subKey, target.view);
        }
    }
    return error == os::kErrorSuccess ? Done(context) : Fail(context, what, error);
}

}  // namespace

int RunRegWrite(const Args& args, Context& context) {
    // A first word other than add is handled as a delete.
    const bool adding = !args.empty() && args[0] == "add";
    if (args.size() < 2) {
        return UsageError(context, adding ? kAddUsage : kDeleteUsage);
    }
    // Held until the end of the call, so the reference given to Add or Delete stays valid.
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "reg " + args[0], machine)) {
        return 1;
    }
    return adding ? Add(args, context, *machine) : Delete(args, context, *machine);
}

}  // namespace kyt::kythost
