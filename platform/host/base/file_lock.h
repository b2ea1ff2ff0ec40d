// An exclusive flock(2) held on a descriptor for the object's lifetime. Each lock has its
// own open file description, so threads of one process exclude each other too.
#pragma once

namespace kyt::host {

class ExclusiveFileLock {
  public:
    // Takes `fd` (may be -1: an open that failed) and waits for the lock; not held when
    // the open or the lock failed.
    explicit ExclusiveFileLock(int fd);
    ~ExclusiveFileLock();  // closing releases the lock
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_;
};

}  // namespace kyt::host
