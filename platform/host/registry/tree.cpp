/*
 * Builds the in-memory key tree and finds keys and values in it. A new Tree gets one root per
 * hive, and Find walks down from a root with one Child lookup for each part of the path. Names
 * match without regard to case: children through their upper-cased map key, values by comparing
 * one after another. Lookups return pointers to nodes and entries that the tree owns, or nullptr
 * when nothing matches.
 */
#include "platform/host/registry/tree.h"

#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {

KeyNode* KeyNode::Child(std::u16string_view childName) const {
    // Works only if every child was inserted under Upcase of its name.
    auto it = children.find(Upcase(childName));
    return it == children.end() ? nullptr : it->second.get();
}

ValueEntry* KeyNode::Value(std::u16string_view valueName) {
    // The list keeps creation order, so it is searched from the front. The returned pointer is
    // invalid once the vector grows or loses an entry.
    for (ValueEntry& value : values) {
        if (NamesEqual(value.name, valueName)) {
            return &value;
        }
    }
    return nullptr;
}

const ValueEntry* KeyNode::Value(std::u16string_view valueName) const {
    // The other overload changes nothing, and the result becomes const again on return.
    return const_cast<KeyNode*>(this)->Value(valueName);
}

Tree::Tree() {
    for (int i = 0; i < kHiveCount; ++i) {
        auto root = std::make_unique<KeyNode>();
        // Index 0 gets id 1 and index 3 gets id 4, just below kFirstKeyId, where new keys start.
        root->id = static_cast<std::uint64_t>(i) + 1;
        root->name = std::u16string(HiveName(static_cast<Hive>(i)));
        roots[static_cast<std::size_t>(i)] = std::move(root);
    }
}

KeyNode* Tree::Find(Hive hive, const std::vector<std::u16string>& path) {
    KeyNode* node = &Root(hive);
    // An empty path skips the loop and gives the root itself.
    for (const std::u16string& part : path) {
        node = node->Child(part);
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

std::u16string_view HiveName(Hive hive) {
    switch (hive) {
        case Hive::LocalMachine:
            return u"HKEY_LOCAL_MACHINE";
        case Hive::CurrentUser:
            return u"HKEY_CURRENT_USER";
        case Hive::ClassesRoot:
            return u"HKEY_CLASSES_ROOT";
        case Hive::Users:
            return u"HKEY_USERS";
    }
    return u"";
}

}  // namespace kyt::hostreg
