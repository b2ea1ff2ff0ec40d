// A registry handle's state and the rules that turn a sub-key text into a place in the tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry/types.h"

namespace kyt::hostreg {

// What an open key handle holds. It names the key by path and id: once that key is deleted
// (even if a key of the same name is created again) every use reports kKeyDeleted.
struct Key {
    Hive hive = Hive::LocalMachine;
    std::vector<std::u16string> path;  // below the root, after redirection
    std::uint64_t id = 0;
    std::uint32_t access = 0;  // granted rights
    bool program32 = false;    // the handle belongs to a 32-bit program
};

// A predefined root handle of a program (all rights).
Key RootKey(Hive hive, bool program32);

// Splits "HKLM\SOFTWARE\Kyt" (or "HKEY_LOCAL_MACHINE\...", any letter case; HKCU, HKCR,
// HKU likewise) into its root and the sub-key text after it. False for an unknown root.
bool SplitRootedPath(std::u16string_view path, Hive& hive, std::u16string_view& subKey);

// The rights a requested mask grants: generic rights and MAXIMUM_ALLOWED mapped onto key
// rights, the view flags removed.
std::uint32_t GrantedAccess(std::uint32_t sam);

// Splits "A\B\C" into key names. "" names the key itself; one trailing '\' is accepted.
// kInvalidParameter for a leading '\', an empty name inside, or a name over `maxName` units.
Status SplitSubKey(std::u16string_view subKey, std::size_t maxName,
                   std::vector<std::u16string>& names);

// The path below the root that `names`, opened relative to `parent` with `sam`, reaches.
// On a 64-bit machine the 32-bit view (a 32-bit program without KEY_WOW64_64KEY, or
// KEY_WOW64_32KEY) sends HKLM\SOFTWARE\... to HKLM\SOFTWARE\WOW6432Node\...; the view is
// chosen where the path crosses HKLM\SOFTWARE, so keys opened below it keep their handle's
// view. kInvalidParameter when both view flags are given or the path gets too deep.
Status TargetPath(const Key& parent, const std::vector<std::u16string>& names, std::uint32_t sam,
                  bool machine64, std::vector<std::u16string>& out);

}  // namespace kyt::hostreg
