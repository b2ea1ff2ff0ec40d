// The process a FUSE request runs for, kept per serving thread for the length of one
// request: the core asks the services for "the current process" while it judges.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace kyt::hostdrv {

struct Caller {
    pid_t tgid = 0;
    pid_t tid = 0;            // the requesting thread
    char shortName[32] = {};  // zero-terminated, at most 31 bytes
};

const Caller* CurrentCaller();

class ScopedCaller {
  public:
    explicit ScopedCaller(const Caller* caller);
    ~ScopedCaller();
    ScopedCaller(const ScopedCaller&) = delete;
    ScopedCaller& operator=(const ScopedCaller&) = delete;

  private:
    const Caller* previous_;
};

}  // namespace kyt::hostdrv
