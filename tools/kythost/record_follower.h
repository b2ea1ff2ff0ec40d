// Reads one of the machine's record files (debug.log, eventlog.log) line by line as
// programs append to it, for `dbgview` and `eventlog` and their --follow.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tools/kythost/commands.h"

namespace kyt::kythost {

// Where the reading stands: the file being read, held open so that a new file made under
// the name never gets its inode; the bytes read of it; a partial last line waiting for
// its end.
class RecordFollower {
  public:
    using LineHandler = std::function<void(std::string_view line)>;

    RecordFollower() = default;
    RecordFollower(const RecordFollower&) = delete;
    RecordFollower& operator=(const RecordFollower&) = delete;
    ~RecordFollower() { Close(); }

    // Hands over each complete line appended since the last call, without its line end.
    // A file made again (removed, replaced) or cut short is read from its start, once
    // what was left in the old one has been handed over.
    void ReadNew(const std::string& path, const LineHandler& onLine);

  private:
    void Close();
    void Drain(const LineHandler& onLine);

    int fd_ = -1;
    std::uint64_t offset_ = 0;
    std::string pending_;
};

// `NAME [--follow]` over the record file `path(machine)`: each line that `format` turns
// into a text (true) is printed; --follow goes on printing what comes later.
int RunRecordCommand(const Args& args, Context& context, const std::string& name,
                     const std::function<std::string(const os::host::Machine&)>& path,
                     const std::function<bool(std::string_view line, std::string& shown)>& format);

}  // namespace kyt::kythost
