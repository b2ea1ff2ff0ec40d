/*
 * Turns a key text and an access mask into a full path below a root and the rights of a handle. A
 * rooted path is cut into hive and rest, the rest is split into names, and TargetPath joins these
 * to the parent's path, adding the 32-bit view's extra level where needed. All of it works on the
 * arguments alone, so whether a key exists is not decided here.
 */
#include "platform/host/registry/key.h"

#include "platform/host/registry/tree.h"
#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {
namespace {

constexpr std::uint32_t kViewFlags = kKeyWow64_64Key | kKeyWow64_32Key;

// An explicit 32-bit flag wins; otherwise a 32-bit program gets its own view unless it asks for
// the 64-bit one.
bool Uses32BitView(const Key& parent, std::uint32_t sam) {
    if ((sam & kKeyWow64_32Key) != 0) {
        return true;
    }
    return parent.program32 && (sam & kKeyWow64_64Key) == 0;
}

struct RootName {
    std::u16string_view shortName;
    Hive hive;
};

constexpr RootName kRootNames[] = {
    {u"HKLM", Hive::LocalMachine},
    {u"HKCU", Hive::CurrentUser},
    {u"HKCR", Hive::ClassesRoot},
    {u"HKU", Hive::Users},
};

}  // namespace

bool SplitRootedPath(std::u16string_view path, Hive& hive, std::u16string_view& subKey) {
    // Without a backslash the whole text is the root, so "HKLM" yields an empty `subKey`.
    const std::size_t slash = path.find(u'\\');
    const std::u16string_view root = path.substr(0, slash);
    subKey = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
    for (const RootName& name : kRootNames) {
        if (NamesEqual(root, name.shortName) || NamesEqual(root, HiveName(name.hive))) {
            hive = name.hive;
            return true;
        }
    }
    return false;
}

Key RootKey(Hive hive, bool program32) {
    Key key;
    key.hive = hive;
    // Has to equal the id the tree gives this root, because Resolve matches handles by id.
    key.id = static_cast<std::uint64_t>(hive) + 1;
    key.access = kKeyAllAccess;
    key.program32 = program32;
    return key;
}

std::uint32_t GrantedAccess(std::uint32_t sam) {
    std::uint32_t granted = sam & ~(kViewFlags | kGenericAll | kGenericExecute | kGenericWrite |
                                    kGenericRead | kMaximumAllowed);
    // Specific rights pass through as asked and generic ones add to them: kGenericRead |
    // kKeySetValue becomes kKeyRead | kKeySetValue.
    if ((sam & (kGenericRead | kGenericExecute)) != 0) {
        granted |= kKeyRead;
    }
    if ((sam & kGenericWrite) != 0) {
        granted |= kKeyWrite;
    }
    if ((sam & (kGenericAll | kMaximumAllowed)) != 0) {
        granted |= kKeyAllAccess;
    }
    return granted;
}

Status SplitSubKey(std::u16string_view subKey, std::size_t maxName,
                   std::vector<std::u16string>& names) {
    names.clear();
    if (!subKey.empty() && subKey.back() == u'\\') {
        subKey.remove_suffix(1);
    }
    if (subKey.empty()) {
        return kOk;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = subKey.find(u'\\', start);
        // For the last name `end` is npos, and substr cuts the oversized count to what is left.
        const std::u16string_view name = subKey.substr(start, end - start);
        if (name.empty() || name.size() > maxName) {
            return kInvalidParameter;
        }
        names.emplace_back(name);
        if (end == std::u16string_view::npos) {
            return kOk;
        }
        start = end + 1;
    }
}

Status TargetPath(const Key& parent, const std::vector<std::u16string>& names, std::uint32_t sam,
                  bool machine64, std::vector<std::u16string>& out) {
    if ((sam & kViewFlags) == kViewFlags) {
        return kInvalidParameter;
    }
    out = parent.path;
    out.insert(out.end(), names.begin(), names.end());
    // Only a step from the HKLM root itself can be redirected: SOFTWARE\Kyt becomes
    // SOFTWARE\WOW6432Node\Kyt. A path that already names WOW6432Node is left alone, so the level
    // is not added twice.
    const bool crossesSoftware = parent.hive == Hive::LocalMachine && parent.path.empty() &&
                                 !names.empty() && NamesEqual(names[0], u"SOFTWARE");
    if (machine64 && crossesSoftware && Uses32BitView(parent, sam) &&
        (out.size() < 2 || !NamesEqual(out[1], u"WOW6432Node"))) {
        out.insert(out.begin() + 1, u"WOW6432Node");
    }
    // Checked last so that the inserted level counts towards the depth.
    return out.size() > kMaxKeyDepth ? kInvalidParameter : kOk;
}

}  // namespace kyt::hostreg
