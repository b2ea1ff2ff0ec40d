// The registry held in memory: four root keys, each a tree of keys with typed values.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry/types.h"

namespace kyt::hostreg {

struct ValueEntry {
    std::u16string name;  // as created
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;  // exactly the bytes given to the set call
};

struct KeyNode {
    std::uint64_t id = 0;            // never reused, so a handle can tell a re-created key apart
    std::u16string name;             // as created
    std::vector<ValueEntry> values;  // in creation order, as Windows enumerates them
    // Keyed by the upper-cased name: enumeration follows that order, as on Windows.
    std::map<std::u16string, std::unique_ptr<KeyNode>> children;

    KeyNode* Child(std::u16string_view childName) const;
    ValueEntry* Value(std::u16string_view valueName);
    const ValueEntry* Value(std::u16string_view valueName) const;
};

// Ids 1 to 4 belong to the roots, in the order of `Hive`.
inline constexpr std::uint64_t kFirstKeyId = kHiveCount + 1;

struct Tree {
    std::uint64_t generation = 0;  // bumped by every commit
    std::uint64_t nextId = kFirstKeyId;
    std::array<std::unique_ptr<KeyNode>, kHiveCount> roots;

    Tree();
    KeyNode& Root(Hive hive) { return *roots[static_cast<std::size_t>(hive)]; }
    const KeyNode& Root(Hive hive) const { return *roots[static_cast<std::size_t>(hive)]; }
    // The key at `path` below the root, or nullptr.
    KeyNode* Find(Hive hive, const std::vector<std::u16string>& path);
};

// "HKEY_LOCAL_MACHINE" and the other root names.
std::u16string_view HiveName(Hive hive);

}  // namespace kyt::hostreg
