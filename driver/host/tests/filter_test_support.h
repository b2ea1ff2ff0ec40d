// What the host driver's end-to-end tests share: rule-set images, shell commands run as a
// real process (as root or another user) under a time limit, the lazy unmount of every
// filter mount of a machine and the abort of its FUSE connections, so a failing or hanging
// filter never outlives a test.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/wire.h"
#include "driver/host/instances/filter_instances.h"

namespace kyt::hostdrv::testing {

// A rule as tests write it; RuleSetMessage turns it into a wire entry. Everything is off by
// default, so a test names only the flags it cares about. The deny flags act under `path`, the
// allow flags on the parts named in `exceptions`.
struct RuleSpec {
    std::string path;  // device form, 936
    bool whole = false;
    // Deny flags in core kind order: read, create, modify, execute, delete, rename.
    bool denyRead = false, denyCreate = false, denyModify = false, denyExecute = false,
         denyDelete = false, denyRename = false;
    std::vector<std::string> exceptions;
    bool allowCreate = false, allowModify = false, allowExecute = false, allowDelete = false,
         allowRename = false;
};

// A whole control message: header and payload.
inline std::vector<std::uint8_t> Message(std::int32_t command, const void* payload,
                                         std::size_t length) {
    // Header and payload share one buffer, with the payload starting at kHeaderBytes and the
    // header giving its length.
    std::vector<std::uint8_t> m(wire::kHeaderBytes + length);
    wire::ControlMessageHeader h{command, 12, static_cast<std::int32_t>(length)};
    std::memcpy(m.data(), &h, sizeof h);
    // FetchMessage passes a null payload with length 0, and memcpy must not be given a null
    // pointer even for no bytes.
    if (length != 0) {
        std::memcpy(m.data() + wire::kHeaderBytes, payload, length);
    }
    return m;
}

inline std::vector<std::uint8_t> RuleSetMessage(const std::vector<RuleSpec>& rules,
                                                bool protection = true) {
    // The image holds fixed arrays and is sent whole, however few rules it carries. Zeroing it
    // first keeps unused entries and flags at 0. Callers keep the number of rules, the exceptions
    // and the text lengths within those arrays.
    auto image = std::make_unique<wire::RuleSetImage>();
    std::memset(image.get(), 0, sizeof *image);
    image->ruleCount = static_cast<std::int32_t>(rules.size());
    // Off sends the same rules with only this flag changed, so a test can show that the switch and
    // not the rules lets requests pass.
    image->protectionEnabled = protection ? 1 : 0;
    image->recordingEnabled = 1;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const RuleSpec& r = rules[i];
        wire::RuleEntry& e = image->rules[i];
        e.matchMode = r.whole ? 1 : 0;
        e.denyRead = r.denyRead;
        e.denyModify = r.denyModify;
        e.denyDelete = r.denyDelete;
        e.denyExecute = r.denyExecute;
        e.denyCreate = r.denyCreate;
        e.denyRename = r.denyRename;
        // Fixed at 1, as RuleSpec has no field for it: the tests never forbid reading in an
        // exception.
        e.allowRead = 1;
        e.allowModify = r.allowModify;
        e.allowDelete = r.allowDelete;
        e.allowExecute = r.allowExecute;
        e.allowCreate = r.allowCreate;
        e.allowRename = r.allowRename;
        // Texts travel with a length and without a terminator: "\open\" is sent as length 6 and
        // six bytes.
        e.pathLength = static_cast<std::int32_t>(r.path.size());
        std::memcpy(e.path, r.path.data(), r.path.size());
        e.exceptionCount = static_cast<std::int32_t>(r.exceptions.size());
        for (std::size_t j = 0; j < r.exceptions.size(); ++j) {
            e.exceptions[j].length = static_cast<std::int32_t>(r.exceptions[j].size());
            std::memcpy(e.exceptions[j].text, r.exceptions[j].data(), r.exceptions[j].size());
        }
    }
    return Message(wire::CMD_LOAD_RULE_SET, image.get(), sizeof *image);
}

inline std::vector<std::uint8_t> DriveMapMessage(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<wire::DriveMapRecord> records(pairs.size());
    std::memset(records.data(), 0, records.size() * sizeof(wire::DriveMapRecord));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // One byte less than the field is copied into zeroed memory, so a terminator always
        // remains; a longer name is cut.
        std::strncpy(records[i].driveName, pairs[i].first.c_str(), wire::kDriveNameBytes - 1);
        std::strncpy(records[i].devicePath, pairs[i].second.c_str(), wire::kDevicePathBytes - 1);
    }
    return Message(wire::CMD_SET_DRIVE_MAP, records.data(),
                   records.size() * sizeof(wire::DriveMapRecord));
}

inline std::vector<std::uint8_t> FetchMessage() {
    return Message(wire::CMD_FETCH_RECORDS, nullptr, 0);
}

// exitCode stays -1 when the pipe could not be made, which no finished command can yield.
struct ShellRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// sh -c COMMAND in `directory`, as `uid`/`gid` when not negative, killed after ten
// seconds (coreutils timeout), so a dead filter fails the test instead of hanging it.
inline ShellRun RunShell(const std::string& command, const std::string& directory, int uid = -1) {
    int out[2];
    // Close-on-exec drops both original ends at execl. The copies that dup2 puts on 1 and 2 do not
    // inherit the flag and stay open for the shell.
    if (pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (uid >= 0) {
            gid_t gid = static_cast<gid_t>(uid);
            // Groups go first: once the user id is no longer root's, the process may not change
            // them. setgroups(0) also drops root's extra groups, which could otherwise grant
            // access the test means to deny.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(static_cast<uid_t>(uid), static_cast<uid_t>(uid),
                          static_cast<uid_t>(uid)) != 0) {
                _exit(126);
            }
        }
        // Done after the change of user, so the directory must be reachable for that user, and in
        // the child, so the test process never has its own working directory on a filtered drive.
        if (chdir(directory.c_str()) != 0) {
            _exit(125);
        }
        execl("/usr/bin/timeout", "timeout", "-s", "KILL", "10", "/bin/sh", "-c", command.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent still held a write end, the read loop below would never see the end of the
    // output.
    close(out[1]);
    ShellRun run;
    char buffer[4096];
    ssize_t got;
    // Reading to the end comes before waitpid: a child with more output than the pipe holds would
    // block on its write and never exit.
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A death by signal becomes 128 plus its number, as a shell reports it: KILL is 9 and gives
    // 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Every FUSE mount whose fsname tags this machine, detached lazily (also stacked ones).
inline int DetachMachineMounts(const std::string& root) {
    const std::string tag = InstanceTag(root, 'C');
    // Dropping the drive letter leaves what all drives of one machine share: "kytguard:1:C"
    // becomes "kytguard:1:".
    const std::string prefix = tag.substr(0, tag.size() - 1);
    int detached = 0;
    // The table is read again each turn, because detaching the top mount can leave another at the
    // same place. A failed umount2 does not set `any`, so a mount that cannot be detached does not
    // keep the loop going, and 16 turns bound it in any case.
    for (int turn = 0; turn < 16; ++turn) {
        bool any = false;
        for (const MountEntry& m : ReadMountInfo()) {
            if (m.source.compare(0, prefix.size(), prefix) == 0 &&
                umount2(m.mountPoint.c_str(), MNT_DETACH) == 0) {
                any = true;
                ++detached;
            }
        }
        if (!any) {
            break;
        }
    }
    return detached;
}

// Looks only at the mount table and never touches the mounted files, so a dead or hanging filter
// cannot block it.
inline bool AnyMachineMount(const std::string& root) {
    const std::string tag = InstanceTag(root, 'C');
    const std::string prefix = tag.substr(0, tag.size() - 1);
    for (const MountEntry& m : ReadMountInfo()) {
        if (m.source.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The FUSE connections (their numbers in /sys/fs/fuse/connections) of a machine's filter
// mounts, read from the mount table while they are mounted.
inline std::vector<unsigned> MachineConnections(const std::string& root) {
    const std::string tag = InstanceTag(root, 'C');
    const std::string prefix = tag.substr(0, tag.size() - 1);
    std::ifstream in("/proc/self/mountinfo");
    std::vector<unsigned> connections;
    for (std::string line; std::getline(in, line);) {
        // id parent major:minor root mountpoint options ... - fstype source options
        std::istringstream words(line);
        std::string id, parent, device, word;
        words >> id >> parent >> device;
        while (words >> word && word != "-") {
        }
        std::string type, source;
        words >> type >> source;
        const std::size_t colon = device.find(':');
        if (source.compare(0, prefix.size(), prefix) == 0 && colon != std::string::npos) {
            // The kernel's dev_t: major in the bits above the 20 of the minor.
            connections.push_back(static_cast<unsigned>(std::stoul(device.substr(0, colon))) << 20 |
                                  static_cast<unsigned>(std::stoul(device.substr(colon + 1))));
        }
    }
    return connections;
}

// Aborts FUSE connections through the fusectl file system (mounted for the while when it
// is not): every request waiting on them fails at once, which frees the processes a
// filter that deadlocked on itself keeps in an uninterruptible wait.
inline void AbortConnections(const std::vector<unsigned>& connections) {
    const std::string control = "/sys/fs/fuse/connections";
    const bool mounted = mount("fusectl", control.c_str(), "fusectl", 0, nullptr) == 0;
    for (unsigned connection : connections) {
        std::ofstream(control + "/" + std::to_string(connection) + "/abort") << "1";
    }
    if (mounted) {
        umount2(control.c_str(), MNT_DETACH);
    }
}

// RunShell, with the given connections aborted when the command has not ended within
// `seconds` (then *aborted is set): a deadlocked filter fails the test, never hangs it.
inline ShellRun RunShellWatched(const std::string& command, const std::string& directory, int uid,
                                const std::vector<unsigned>& connections, int seconds,
                                bool* aborted) {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    *aborted = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!ended.wait_for(guard, std::chrono::seconds(seconds), [&] { return done; })) {
            *aborted = true;
            AbortConnections(connections);
        }
    });
    ShellRun run = RunShell(command, directory, uid);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    ended.notify_one();
    watchdog.join();
    return run;
}

}  // namespace kyt::hostdrv::testing
