// The tree of one registry file, re-read whenever another writer has replaced the file.
#pragma once

#include <string>

#include "platform/host/registry/tree.h"
#include "platform/host/registry/types.h"

namespace kyt::hostreg {

class Store {
  public:
    explicit Store(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // Brings the tree up to the file's last committed state. A missing file is an empty
    // registry; a damaged one kRegistryCorrupt (see damage()), an unreadable one
    // kRegistryIoFailed. Not thread-safe: the caller serialises.
    Status Refresh();

    // Writes the tree as the next generation. The caller holds the writers' lock and has
    // refreshed under it. On failure the tree is dropped, so the next refresh re-reads.
    Status Commit();

    Tree& tree() { return tree_; }
    bool fileExists() const { return exists_; }
    const std::string& damage() const { return damage_; }

  private:
    std::string path_;
    Tree tree_;
    bool loaded_ = false;
    bool exists_ = false;
    std::string content_;  // the file text the tree was read from
    std::string damage_;
};

}  // namespace kyt::hostreg
