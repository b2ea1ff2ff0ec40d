// One FUSE request judged by the core: the requesting process from /proc, the name in
// device form, PreOperation; and the launch guard on the open that execve makes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <string_view>

#include "driver/core/core.h"
#include "driver/host/caller_cache.h"
#include "driver/host/device_paths.h"
#include "driver/host/request_map.h"

namespace kyt::hostdrv {

// What every request of one mounted drive needs.
struct FilterContext {
    core::DriverState* state = nullptr;
    const AttachedDrive* drive = nullptr;
    std::atomic<bool>* launchGuard = nullptr;  // on between load and unload
    CallerCache* callers = nullptr;            // null: /proc is read for every request
};

// 0 to serve the request, -EACCES to refuse it. `tid` is the requesting thread.
int Judge(const FilterContext& context, pid_t tid, FilterRequest request,
          std::string_view fusePath);
int JudgeRename(const FilterContext& context, pid_t tid, std::string_view from,
                std::string_view to);
// A hard link of `from` at `to`, as Windows' FileLinkInformation.
int JudgeLink(const FilterContext& context, pid_t tid, std::string_view from, std::string_view to);

// The exec open of a program on this drive: refused, and recorded as an Execute
// interception, where a rule forbids Execute or where a task holds a program whose name
// has no 936 form (the program never starts). Same early exits as the process-creation
// callback: protection off, tables being replaced.
int GuardExec(const FilterContext& context, pid_t tid, std::string_view fusePath);

// Whether a handle opened now must stay out of the write-back cache: protection is on
// and the file lies under a rule, so each of its writes has to reach the filter.
bool NeedsDirectWrites(const FilterContext& context, std::string_view fusePath);

}  // namespace kyt::hostdrv
