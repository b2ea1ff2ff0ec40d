/*
 * Keeps a parsed tree together with the exact text it came from. Refresh reads the whole file but
 * parses only if that text changed. Commit writes the tree out and remembers the new text.
 */
#include "platform/host/registry/store.h"

#include "platform/host/registry/store_file.h"
#include "platform/host/registry/store_format.h"

namespace kyt::hostreg {

Status Store::Refresh() {
    std::string content;
    bool exists = false;
    const Status read = ReadStoreFile(path_, content, exists);
    if (read == kRegistryCorrupt) {
        damage_ = "file larger than " + std::to_string(kMaxFileBytes) + " bytes";
    }
    if (read != kOk) {
        loaded_ = false;
        return read;
    }
    if (loaded_ && exists == exists_ && content == content_) {
        return kOk;
    }
    // Parsed into a local tree, so a damaged file leaves no half-read content in `tree_`.
    Tree tree;
    if (exists && !ParseTree(content, tree, damage_)) {
        loaded_ = false;
        return kRegistryCorrupt;
    }
    tree_ = std::move(tree);
    content_ = std::move(content);
    exists_ = exists;
    loaded_ = true;
    damage_.clear();
    return kOk;
}

Status Store::Commit() {
    ++tree_.generation;
    std::string content = SerializeTree(tree_);
    const Status written = ReplaceStoreFile(path_, content);
    if (written != kOk) {
        loaded_ = false;
        return written;
    }
    // Lets the next Refresh recognise this write and skip parsing.
    content_ = std::move(content);
    exists_ = true;
    return kOk;
}

}  // namespace kyt::hostreg
