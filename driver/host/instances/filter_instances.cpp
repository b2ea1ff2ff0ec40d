// Reading and writing the host Filter Manager's instance records, and the lazy unmount of
// what a dead driver left.
#include "driver/host/instances/filter_instances.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/host/base/fnv1a.h"

extern char** environ;

namespace kyt::hostdrv {
namespace {

constexpr char kSuffix[] = ".instances";

// Empty fields are kept, so "a", two tabs and "b" give three fields, and even an empty line gives
// one; ParseFilterRecord relies on that when it reads f[0]. The views point into the line and last
// only as long as its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

std::optional<long> Number(std::string_view text) {
    // Eighteen digits at most stay below the limit of a 64-bit long (about 9.2e18), so the sum
    // below cannot overflow. Signs are not accepted, so a negative number is no number here.
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Undoes the three-digit octal escapes the kernel uses for spaces, tabs, newlines and backslashes.
// For \040 the value runs 0, 4, 32, which is a space. A backslash that starts no full escape is
// copied as it stands.
std::string Unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // The first digit stops at 3 because \377 is 255, the largest value a byte holds.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3') {
            int value = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                char c = field[i + k];
                octal = octal && c >= '0' && c <= '7';
                value = value * 8 + (c - '0');
            }
            if (octal) {
                out += static_cast<char>(value);
                // Skips the three digits; the loop's own step then moves past the backslash.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool Detach(const std::string& path) {
    if (umount2(path.c_str(), MNT_DETACH) == 0) {
        return true;
    }
    // Without the right to unmount, the FUSE helper may still do it for the mount's owner.
    std::string program = "fusermount3";
    std::string flags = "-uz";
    std::string target = path;
    // posix_spawnp wants writable argument strings, so each one lives in a local string that
    // outlasts the call.
    char* argv[] = {program.data(), flags.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    // Waiting collects the child, so no zombie is left, and gives the exit code that decides the
    // result.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string FilterRecordFolder(const std::string& root) {
    return root + "/run/fltmgr";
}

std::string FilterRecordPath(const std::string& root, std::string_view serviceName) {
    return FilterRecordFolder(root) + "/" + std::string(serviceName) + kSuffix;
}

std::string InstanceTag(const std::string& root, char letter) {
    // Sixteen hex digits and the closing zero. The hash is taken from the root's text, so the same
    // root must be spelled the same way to give the same tag.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(host::Fnv1a64(root)));
    return std::string("kytguard:") + hash + ":" + letter;
}

// ParseFilterRecord accepts exactly five fields on the filter line and six on an instance line, so
// a change to the layout has to be made in both.
std::string FormatFilterRecord(const FilterRecord& record) {
    std::ostringstream out;
    out << "filter\t" << record.name << "\t" << record.altitude << "\t" << record.frame << "\t"
        << record.pid << "\n";
    for (const FilterInstance& i : record.instances) {
        out << "instance\t" << i.volume << "\t" << i.instanceName << "\t" << i.altitude << "\t"
            << i.tag << "\t" << i.mountPath << "\n";
    }
    return out.str();
}

// All or nothing: one filter line must come first, followed by any number of instance lines. An
// unknown line, a wrong field count, a second filter line or an empty text rejects the whole
// record, so a caller never works from half of one.
std::optional<FilterRecord> ParseFilterRecord(std::string_view text) {
    FilterRecord record;
    bool header = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt;  // a record is written whole, so a cut line is damage
        }
        std::vector<std::string_view> f = SplitTabs(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (f[0] == "filter" && f.size() == 5 && !header) {
            std::optional<long> frame = Number(f[3]);
            std::optional<long> pid = Number(f[4]);
            if (!frame || !pid) {
                return std::nullopt;
            }
            record = FilterRecord{std::string(f[1]),
                                  std::string(f[2]),
                                  static_cast<int>(*frame),
                                  static_cast<pid_t>(*pid),
                                  {}};
            header = true;
        } else if (f[0] == "instance" && f.size() == 6 && header) {
            record.instances.push_back(FilterInstance{std::string(f[1]), std::string(f[2]),
                                                      std::string(f[3]), std::string(f[4]),
                                                      std::string(f[5])});
        } else {
            return std::nullopt;
        }
    }
    if (!header) {
        return std::nullopt;
    }
    return record;
}

bool WriteFilterRecord(const std::string& root, std::string_view serviceName,
                       const FilterRecord& record) {
    // The results are not checked: a folder that is already there fails harmlessly, and one that
    // could not be made shows up when the temporary file cannot be written.
    mkdir((root + "/run").c_str(), 0755);
    mkdir(FilterRecordFolder(root).c_str(), 0755);
    const std::string path = FilterRecordPath(root, serviceName);
    // In the same folder, so the rename stays on one file system and a reader sees either the old
    // record or the new one. The ".tmp" ending also keeps it out of ReadFilterRecords, which takes
    // only names ending in ".instances".
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << FormatFilterRecord(record);
        // Flushed by hand because the destructor could not report a failed write. The enclosing
        // block then closes the file before it is renamed.
        if (!out.flush()) {
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<FilterRecord> ReadFilterRecord(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return ParseFilterRecord(text.str());
}

std::vector<FilterRecord> ReadFilterRecords(const std::string& root) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(FilterRecordFolder(root).c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string_view name = entry->d_name;
            const std::size_t n = sizeof kSuffix - 1;
            // Strictly longer than the suffix, so a file called just ".instances", with no service
            // name, is passed over.
            if (name.size() > n && name.substr(name.size() - n) == kSuffix) {
                names.emplace_back(name);
            }
        }
        closedir(dir);
    }
    // readdir gives names in no set order; sorting makes the listing the same each time.
    std::sort(names.begin(), names.end());
    std::vector<FilterRecord> records;
    for (const std::string& name : names) {
        // A record that is damaged, or was removed since the folder was listed, is left out
        // without stopping the rest.
        if (std::optional<FilterRecord> r =
                ReadFilterRecord(FilterRecordFolder(root) + "/" + name)) {
            records.push_back(std::move(*r));
        }
    }
    return records;
}

void RemoveFilterRecord(const std::string& root, std::string_view serviceName) {
    unlink(FilterRecordPath(root, serviceName).c_str());
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source super
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        // The number of optional fields varies, so the type and source are found from the dash and
        // not by a fixed index. In "36 35 0:40 / /mnt/c rw shared:1 - fuse src rw" the mount point
        // is w[4], the dash is w[7], and the type and source are w[8] and w[9].
        auto dash = std::find(w.begin(), w.end(), "-");
        if (w.size() < 5 || dash == w.end() || w.end() - dash < 3) {
            continue;
        }
        // Unescaped only after the split, since a space restored earlier would break a path into
        // two words.
        mounts.push_back(MountEntry{Unescape(w[4]), Unescape(*(dash + 1)), Unescape(*(dash + 2))});
    }
    return mounts;
}

std::vector<MountEntry> ReadMountInfo() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return ParseMountInfo(text.str());
}

bool IsInstanceMounted(const std::vector<MountEntry>& mounts, const FilterInstance& instance) {
    return std::any_of(mounts.begin(), mounts.end(), [&](const MountEntry& m) {
        // Path and tag must both match, so another file system mounted at the same place is not
        // taken for ours. Only the first four letters of the type are compared because FUSE mounts
        // also show up as "fuse." with a subtype.
        return m.mountPoint == instance.mountPath && m.source == instance.tag &&
               m.fsType.compare(0, 4, "fuse") == 0;
    });
}

int DetachFilterInstances(const std::string& root, std::string_view serviceName) {
    std::optional<FilterRecord> record = ReadFilterRecord(FilterRecordPath(root, serviceName));
    // With no readable record nothing is unmounted, and a damaged file stays where it is.
    if (!record) {
        return 0;
    }
    int detached = 0;
    // Mountinfo is read anew before each detach, so the inner loop ends once the instance is gone
    // from its path, and after eight turns at the latest.
    for (const FilterInstance& instance : record->instances) {
        // A mount may have been stacked more than once; each detach removes the top one.
        for (int turn = 0; turn < 8 && IsInstanceMounted(ReadMountInfo(), instance); ++turn) {
            // A failed detach gives up on this instance only; the ones after it are still tried.
            if (!Detach(instance.mountPath)) {
                break;
            }
            ++detached;
        }
    }
    RemoveFilterRecord(root, serviceName);
    return detached;
}

}  // namespace kyt::hostdrv
