/*
 * Resolves a process id to an account name in two steps: the list taken by the constructor gives
 * the user SID, and the system's account lookup turns that into a name. Names are cached by SID,
 * so several processes of one user cost one lookup.
 */
#include "service/process_accounts.h"

#include <algorithm>
#include <limits>

namespace kyt {

std::uint32_t ParseProcessId(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const std::uint32_t digit = static_cast<std::uint32_t>(text[i] - '0');
        // The limit is tested before multiplying: after 429496729, digit 5 gives 4294967295, while
        // digit 6 exceeds the quotient 429496728 and saturates.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return value;
}

ProcessAccounts::ProcessAccounts() {
    if (os::SessionList().EnumerateProcesses(processes_) != os::kErrorSuccess) {
        processes_.clear();
    }
}

bool ProcessAccounts::Find(std::uint32_t processId, std::string& name) {
    const auto entry =
        std::find_if(processes_.begin(), processes_.end(),
                     [processId](const os::SessionProcess& p) { return p.processId == processId; });
    if (entry == processes_.end()) {
        return false;
    }
    const auto known = namesBySid_.find(entry->userSid);
    if (known != namesBySid_.end()) {
        name = known->second;
        return true;
    }
    // A failed lookup is not cached, so the next record asks again.
    std::string found;
    if (os::SessionList().AccountName(entry->userSid, found) != os::kErrorSuccess) {
        return false;
    }
    name = namesBySid_.emplace(entry->userSid, std::move(found)).first->second;
    return true;
}

bool AccountOfProcess(std::uint32_t processId, std::string& name) {
    return ProcessAccounts().Find(processId, name);
}

}  // namespace kyt
