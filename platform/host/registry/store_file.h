// The registry file on disk: whole-file reads, atomic replacement, the writers' lock.
#pragma once

#include <string>

#include "platform/host/base/file_lock.h"
#include "platform/host/registry/types.h"

namespace kyt::hostreg {

// The largest registry file read; anything bigger is treated as damaged.
inline constexpr std::size_t kMaxFileBytes = 64 * 1024 * 1024;

// Reads the whole file. A missing file is kOk with `exists` false; an unreadable one
// kRegistryIoFailed; an oversized one kRegistryCorrupt.
Status ReadStoreFile(const std::string& path, std::string& content, bool& exists);

// Replaces the file with `content`: a temporary file beside it, fsync, rename, fsync of the
// folder. The caller holds the writers' lock, so one temporary name serves everyone.
Status ReplaceStoreFile(const std::string& path, const std::string& content);

// An exclusive flock on "<file>.lock", held for one read-modify-write across processes.
class WriterLock {
  public:
    explicit WriterLock(const std::string& storePath);
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    bool held() const { return lock_.held(); }

  private:
    host::ExclusiveFileLock lock_;
};

}  // namespace kyt::hostreg
