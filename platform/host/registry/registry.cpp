/*
 * Carries out the registry calls on a tree that mirrors one file. A call checks its arguments and
 * the handle's rights, then hands a callback to Read or Change, which lock, refresh the tree, find
 * the handle's key and run the callback on it. Change also holds the writers' lock across
 * processes and commits when the callback reports a change. Handles hold no pointer into the tree,
 * only a path and an id, so they outlast a reload and are looked up again on each use.
 */
#include "platform/host/registry/registry.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "platform/host/registry/store_file.h"
#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {
namespace {

// True if at least one bit of `right` is granted, so it suits single rights; DeleteTree needs
// several at once and compares the whole mask itself.
bool Allows(const Key& key, std::uint32_t right) {
    return (key.access & right) != 0;
}

// The data half of RegQueryValueEx and RegEnumValue.
Status CopyData(const ValueEntry& value, std::uint32_t* type, std::uint8_t* data,
                std::uint32_t* size) {
    // Stored before the size check, so a caller whose buffer is too short still learns the type.
    if (type != nullptr) {
        *type = value.type;
    }
    if (size == nullptr) {
        return kOk;
    }
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    if (data == nullptr) {
        *size = needed;
        return kOk;
    }
    // `*size` comes in as the buffer's capacity and goes out as the data's length. For 6 bytes of
    // data and a capacity of 4 it becomes 6, and the buffer stays untouched.
    if (*size < needed) {
        *size = needed;
        return kMoreData;
    }
    std::copy(value.data.begin(), value.data.end(), data);
    *size = needed;
    return kOk;
}

// The new handle's rights come from `sam` alone, not from the parent's rights; the hive and the
// 32-bit mark are inherited.
Key Opened(const Key& parent, std::vector<std::u16string> path, const KeyNode& node,
           std::uint32_t sam) {
    Key key;
    key.hive = parent.hive;
    key.path = std::move(path);
    key.id = node.id;
    key.access = GrantedAccess(sam);
    key.program32 = parent.program32;
    return key;
}

// The path alone is not enough: a key deleted and created again sits at the same path under a new
// id, and the old handle must not reach it.
KeyNode* Resolve(Tree& tree, const Key& key) {
    KeyNode* node = tree.Find(key.hive, key.path);
    return node != nullptr && node->id == key.id ? node : nullptr;
}

// Walks `path` from the root, creating what is missing; `created` tells whether it did.
KeyNode* Materialise(Tree& tree, Hive hive, const std::vector<std::u16string>& path,
                     bool& created) {
    KeyNode* node = &tree.Root(hive);
    for (const std::u16string& name : path) {
        // Children are filed under the upper-cased name, which makes lookup ignore case, while the
        // node keeps the spelling it was created with.
        std::u16string folded = Upcase(name);
        auto it = node->children.find(folded);
        if (it == node->children.end()) {
            auto child = std::make_unique<KeyNode>();
            // Taking a fresh id from the tree's counter keeps handles to a deleted key of this
            // name from matching the new one.
            child->id = tree.nextId++;
            child->name = name;
            it = node->children.emplace(std::move(folded), std::move(child)).first;
            created = true;
        }
        node = it->second.get();
    }
    return node;
}

// Removes the key at `path` (below a root); with `leafOnly`, a key that has sub-keys stays
// and the result is kAccessDenied, as RegDeleteKey answers.
Status RemoveKey(Tree& tree, Hive hive, std::vector<std::u16string> path, bool leafOnly,
                 bool& removed) {
    // `path` must not be empty, as back() needs an element; both callers turn roots away first.
    const std::u16string folded = Upcase(path.back());
    path.pop_back();
    KeyNode* above = tree.Find(hive, path);
    if (above == nullptr) {
        return kFileNotFound;
    }
    auto it = above->children.find(folded);
    if (it == above->children.end()) {
        return kFileNotFound;
    }
    if (leafOnly && !it->second->children.empty()) {
        return kAccessDenied;
    }
    // The map owns its nodes, so this frees the whole subtree below the key as well.
    above->children.erase(it);
    removed = true;
    return kOk;
}

}  // namespace

Registry::Registry(std::string filePath, RegistryOptions options)
    : store_(std::move(filePath)), options_(options) {}

std::string Registry::FileUnderRoot(const std::string& machineRoot) {
    return machineRoot + "/registry.dat";
}

// Works on text only and takes no lock, so malformed sub-keys are refused before the file is
// touched.
Status Registry::Target(const Key& parent, std::u16string_view subKey, std::uint32_t sam,
                        std::vector<std::u16string>& path) const {
    std::vector<std::u16string> names;
    const Status split = SplitSubKey(subKey, options_.maxKeyNameChars, names);
    return split != kOk ? split : TargetPath(parent, names, sam, options_.machine64, path);
}

// The mutex is held while `fn` runs, so `fn` must not call another public method that locks it,
// and the node it gets must not be kept: a later refresh may replace the tree. Readers skip the
// writers' lock because the file is replaced by a rename, which leaves them either the old or the
// new content.
template <class Fn>
Status Registry::Read(const Key& key, Fn&& fn) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Status loaded = store_.Refresh();
    if (loaded != kOk) {
        return loaded;
    }
    KeyNode* node = Resolve(store_.tree(), key);
    return node == nullptr ? kKeyDeleted : fn(*node);
}

// Order matters: the writers' lock comes before the refresh, so the change is applied to the last
// committed state and no other process can commit in between. `fn` sets `changed` only when it
// altered the tree; without that, or with an error result, nothing is written. An `fn` should
// therefore return its errors before it modifies anything.
template <class Fn>
Status Registry::Change(const Key& key, Fn&& fn) {
    std::lock_guard<std::mutex> guard(mutex_);
    const WriterLock lock(store_.path());
    if (!lock.held()) {
        return kRegistryIoFailed;
    }
    const Status loaded = store_.Refresh();
    if (loaded != kOk) {
        return loaded;
    }
    KeyNode* node = Resolve(store_.tree(), key);
    if (node == nullptr) {
        return kKeyDeleted;
    }
    bool changed = false;
    const Status result = fn(*node, changed);
    return result == kOk && changed ? store_.Commit() : result;
}

Status Registry::CreateKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam,
                           Key& out, Disposition* disposition) {
    std::vector<std::u16string> path;
    if (const Status target = Target(parent, subKey, sam, path); target != kOk) {
        return target;
    }
    // Taken before the refresh inside Change, yet still valid there: Refresh assigns new content
    // to the same Tree object.
    Tree& tree = store_.tree();
    return Change(parent, [&](KeyNode&, bool& created) {
        // The right is needed only if the key is missing; opening an existing key through this
        // call asks nothing of the parent.
        if (tree.Find(parent.hive, path) == nullptr && !Allows(parent, kKeyCreateSubKey)) {
            return kAccessDenied;
        }
        // `created` is also Change's flag for a commit, so merely opening a key leaves the file
        // unwritten.
        const KeyNode* node = Materialise(tree, parent.hive, path, created);
        if (disposition != nullptr) {
            *disposition = created ? Disposition::CreatedNewKey : Disposition::OpenedExistingKey;
        }
        out = Opened(parent, std::move(path), *node, sam);
        return kOk;
    });
}

Status Registry::OpenKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam,
                         Key& out) {
    std::vector<std::u16string> path;
    if (const Status target = Target(parent, subKey, sam, path); target != kOk) {
        return target;
    }
    // Read first proves that the parent still exists, giving kKeyDeleted if not. The search then
    // starts at the root, since `path` is already complete and may include the redirected level.
    return Read(parent, [&](KeyNode&) {
        const KeyNode* node = store_.tree().Find(parent.hive, path);
        if (node == nullptr) {
            return kFileNotFound;
        }
        out = Opened(parent, std::move(path), *node, sam);
        return kOk;
    });
}

Status Registry::DeleteKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam) {
    std::vector<std::u16string> path;
    if (const Status target = Target(parent, subKey, sam, path); target != kOk) {
        return target;
    }
    // Reached only when the parent is a root and no sub-key is named. An empty `subKey` on any
    // other handle deletes that handle's own key.
    if (path.empty()) {
        return kAccessDenied;  // a root cannot be deleted
    }
    return Change(parent, [&](KeyNode&, bool& deleted) {
        return RemoveKey(store_.tree(), parent.hive, std::move(path), true, deleted);
    });
}

Status Registry::DeleteTree(const Key& parent, std::u16string_view subKey) {
    constexpr std::uint32_t kNeeded = kDelete | kKeyEnumerateSubKeys | kKeyQueryValue;
    if ((parent.access & kNeeded) != kNeeded) {
        return kAccessDenied;
    }
    std::vector<std::u16string> path;
    // With no view flags passed, the handle's own 32-bit mark decides the view.
    if (const Status target = Target(parent, subKey, 0, path); target != kOk) {
        return target;
    }
    if (path.empty()) {
        return kAccessDenied;
    }
    return Change(parent, [&](KeyNode& self, bool& deleted) {
        // `path` starts with the parent's path and every name makes it longer, so equal lengths
        // mean that no name was given.
        if (path.size() == parent.path.size()) {  // no sub-key: the contents of `parent`
            // Worked out before clearing, so emptying a key that is already empty causes no
            // commit.
            deleted = !self.children.empty() || !self.values.empty();
            self.children.clear();
            self.values.clear();
            return kOk;
        }
        return RemoveKey(store_.tree(), parent.hive, std::move(path), false, deleted);
    });
}

Status Registry::SetValue(const Key& key, std::u16string_view name, std::uint32_t type,
                          const std::uint8_t* data, std::uint32_t size) {
    // Null data is accepted with size 0 and stores an empty value.
    if (name.size() > kMaxValueNameChars || size > kMaxValueBytes ||
        (data == nullptr && size != 0)) {
        return kInvalidParameter;
    }
    if (!Allows(key, kKeySetValue)) {
        return kAccessDenied;
    }
    return Change(key, [&](KeyNode& node, bool& changed) {
        ValueEntry* value = node.Value(name);
        if (value == nullptr) {
            // Starts with empty data; type and bytes are filled in below, on the same path that
            // overwrites an existing value.
            node.values.push_back(ValueEntry{std::u16string(name), type, {}});
            value = &node.values.back();
        }
        value->type = type;
        value->data.assign(data, data + size);
        changed = true;
        return kOk;
    });
}

Status Registry::QueryValue(const Key& key, std::u16string_view name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* size) {
    // Without `size` the capacity of the buffer would be unknown.
    if (data != nullptr && size == nullptr) {
        return kInvalidParameter;
    }
    if (!Allows(key, kKeyQueryValue)) {
        return kAccessDenied;
    }
    return Read(key, [&](KeyNode& node) {
        const ValueEntry* value = node.Value(name);
        return value == nullptr ? kFileNotFound : CopyData(*value, type, data, size);
    });
}

Status Registry::DeleteValue(const Key& key, std::u16string_view name) {
    if (!Allows(key, kKeySetValue)) {
        return kAccessDenied;
    }
    return Change(key, [&](KeyNode& node, bool& deleted) {
        auto it = std::find_if(node.values.begin(), node.values.end(),
                               [&](const ValueEntry& v) { return NamesEqual(v.name, name); });
        if (it == node.values.end()) {
            return kFileNotFound;
        }
        // Erasing keeps the order of the rest, so the values behind it move down one index in
        // EnumValue.
        node.values.erase(it);
        deleted = true;
        return kOk;
    });
}

Status Registry::EnumKey(const Key& key, std::uint32_t index, std::u16string& name) {
    if (!Allows(key, kKeyEnumerateSubKeys)) {
        return kAccessDenied;
    }
    return Read(key, [&](KeyNode& node) {
        if (index >= node.children.size()) {
            return kNoMoreItems;
        }
        // The index counts in the tree as it is at this call. With A, B and C, deleting A between
        // calls makes B index 0, so a caller that goes on with index 1 gets C and misses B.
        name = std::next(node.children.begin(), index)->second->name;
        return kOk;
    });
}

Status Registry::EnumValue(const Key& key, std::uint32_t index, std::u16string& name,
                           std::uint32_t* type, std::uint8_t* data, std::uint32_t* size) {
    if (data != nullptr && size == nullptr) {
        return kInvalidParameter;
    }
    if (!Allows(key, kKeyQueryValue)) {
        return kAccessDenied;
    }
    return Read(key, [&](KeyNode& node) {
        if (index >= node.values.size()) {
            return kNoMoreItems;
        }
        const ValueEntry& value = node.values[index];
        // Set before the data is copied, so the name is delivered even when the result is
        // kMoreData.
        name = value.name;
        return CopyData(value, type, data, size);
    });
}

Status Registry::QueryInfo(const Key& key, KeyInfo& info) {
    if (!Allows(key, kKeyQueryValue)) {
        return kAccessDenied;
    }
    return Read(key, [&](KeyNode& node) {
        // Clears what the caller passed in, so a key without sub-keys or values reports zeros and
        // the maxima start from 0.
        info = KeyInfo{};
        info.subKeys = static_cast<std::uint32_t>(node.children.size());
        info.values = static_cast<std::uint32_t>(node.values.size());
        for (const auto& child : node.children) {
            info.maxSubKeyLen =
                std::max(info.maxSubKeyLen, static_cast<std::uint32_t>(child.second->name.size()));
        }
        for (const ValueEntry& value : node.values) {
            info.maxValueNameLen =
                std::max(info.maxValueNameLen, static_cast<std::uint32_t>(value.name.size()));
            info.maxValueLen =
                std::max(info.maxValueLen, static_cast<std::uint32_t>(value.data.size()));
        }
        return kOk;
    });
}

Status Registry::Flush(const Key& key) {
    return Change(key, [&](KeyNode&, bool& write) {
        // After the refresh a missing file is an empty tree, so committing it creates the file;
        // otherwise there is nothing left to write.
        write = !store_.fileExists();
        return kOk;
    });
}

Status Registry::Verify(std::string* detail) {
    std::lock_guard<std::mutex> guard(mutex_);
    const Status loaded = store_.Refresh();
    // Read under the mutex, as another thread's refresh could change the text. On kOk it is empty,
    // because a successful load clears it.
    if (detail != nullptr) {
        *detail = loaded == kRegistryIoFailed ? "cannot read " + store_.path() : store_.damage();
    }
    return loaded;
}

}  // namespace kyt::hostreg
