// The account name of the process behind an interception record, from terminal services'
// process list and the account of each process's user SID.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sessions.h"

namespace kyt {

// Field 2 of a record as atoi reads it: leading blanks skipped, digits up to the first
// other character; 0 without digits. Saturates instead of overflowing.
std::uint32_t ParseProcessId(std::string_view text);

// One process list, taken once for a whole reply: the answers are those of a lookup per
// record, without a full enumeration for each.
class ProcessAccounts {
  public:
    // Takes the list now; an enumeration that fails finds nothing.
    ProcessAccounts();
    // The first entry with that id decides: its SID's account name, or nothing when the
    // SID names no account.
    bool Find(std::uint32_t processId, std::string& name);

  private:
    std::vector<os::SessionProcess> processes_;
    std::map<std::string, std::string> namesBySid_;  // successful lookups of this list
};

// A lookup of its own (a fresh list).
bool AccountOfProcess(std::uint32_t processId, std::string& name);

}  // namespace kyt
