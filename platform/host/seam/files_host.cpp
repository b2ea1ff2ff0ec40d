// Host files: Windows open semantics over POSIX descriptors on the machine's drives.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "platform/host/files/file_delete.h"
#include "platform/host/files/share_lock.h"
#include "platform/host/files/wildcard.h"
#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/errno_map.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/path_map.h"
#include "platform/host/process/image_in_use.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace host {
namespace {

class HostFile final : public File {
  public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override { ::close(fd_); }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    WinError Seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position) override {
        int whence = origin == SeekOrigin::kBegin     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
        off_t at = ::lseek(fd_, static_cast<off_t>(distance), whence);
        if (at < 0) {
            return errno == EINVAL ? kErrorNegativeSeek : FromErrno(errno);
        }
        if (position != nullptr) {
            *position = static_cast<std::uint64_t>(at);
        }
        return kErrorSuccess;
    }

    WinError Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        read = 0;
        ssize_t n;
        do {
            n = ::read(fd_, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return FromErrno(errno);
        }
        read = static_cast<std::uint32_t>(n);
        return kErrorSuccess;
    }

    // Windows writes a file's whole buffer in one call; short writes are continued.
    WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
        written = 0;
        const char* at = static_cast<const char*>(data);
        while (written < size) {
            ssize_t n = ::write(fd_, at + written, size - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return FromErrno(errno);
            }
            written += static_cast<std::uint32_t>(n);
        }
        return kErrorSuccess;
    }

    WinError Size(std::uint64_t& size) override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            return FromErrno(errno);
        }
        size = static_cast<std::uint64_t>(st.st_size);
        return kErrorSuccess;
    }

  private:
    int fd_;
};

int OpenFlags(const OpenMode& mode) {
    // Always readable: the share locks need a readable descriptor.
    int flags = (mode.access & kAccessWrite) != 0 ? O_RDWR : O_RDONLY;
    switch (mode.disposition) {
        case Disposition::kCreateNew:
            return flags | O_CREAT | O_EXCL;
        case Disposition::kCreateAlways:
        case Disposition::kOpenAlways:
            return flags | O_CREAT;
        case Disposition::kOpenExisting:
        case Disposition::kTruncateExisting:
            return flags;
    }
    return flags;
}

bool Truncates(Disposition d) {
    return d == Disposition::kCreateAlways || d == Disposition::kTruncateExisting;
}

std::uint64_t FileTimeOf(const struct timespec& t) {
    constexpr std::uint64_t kEpochDifference = 11644473600ull;  // 1601 -> 1970 in seconds
    return (static_cast<std::uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull +
           static_cast<std::uint64_t>(t.tv_nsec) / 100u;
}

std::uint32_t AttributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return kAttributeDirectory;
    }
    constexpr std::uint32_t kArchive = 0x20;
    return (st.st_mode & S_IWUSR) != 0 ? kArchive : kArchive | kAttributeReadOnly;
}

// Windows runs any file of a program's format; on the host the file needs its execute
// bits, so a new file named as a program (".exe", ".sys", ".dll", ".com") is made
// runnable, as the installer's written-out programs must be.
mode_t NewFileMode(const std::u16string& path) {
    static constexpr std::u16string_view kProgramExtensions[] = {u".exe", u".sys", u".dll",
                                                                 u".com"};
    const std::u16string_view name(path);
    for (std::u16string_view extension : kProgramExtensions) {
        if (name.size() > extension.size() &&
            EqualsIgnoringAsciiCase(name.substr(name.size() - extension.size()), extension)) {
            return 0755;
        }
    }
    return 0644;
}

// An open of a file that exists as written finds it without the case-insensitive walk:
// then every component exists as written, which is what the walk would keep. Anything
// else (a missing or refused path, a new file) takes the full mapping, as before.
WinError OpenMapped(const std::u16string& path, const OpenMode& mode, int& fd) {
    DrivePath parts;
    WinError error = SplitDrivePath(*CurrentMachine(), path, false, parts);
    if (error != kErrorSuccess) {
        return error;
    }
    const int flags = OpenFlags(mode) | O_CLOEXEC;
    if (mode.disposition != Disposition::kCreateNew) {
        fd = ::open(PathAsWritten(parts).c_str(), flags & ~O_CREAT);
    }
    if (fd < 0) {
        const std::string hostPath = ResolveDrivePath(parts);
        fd = ::open(hostPath.c_str(), flags, NewFileMode(path));
        if (fd < 0) {
            return FromErrnoForPath(errno, hostPath);
        }
    }
    return kErrorSuccess;
}

class HostFileSystem final : public FileSystem {
  public:
    WinError Open(const std::u16string& path, const OpenMode& mode,
                  std::unique_ptr<File>& file) override {
        file.reset();
        int fd = -1;
        WinError error = OpenMapped(path, mode, fd);
        if (error != kErrorSuccess) {
            return error;
        }
        auto opened = std::make_unique<HostFile>(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            return kErrorAccessDenied;  // a folder cannot be opened as a file
        }
        // The read-only attribute holds for administrators too (root ignores the mode).
        if ((mode.access & kAccessWrite) != 0 && (AttributesOf(st) & kAttributeReadOnly) != 0) {
            return kErrorAccessDenied;
        }
        error = TakeShareLocks(fd, mode.access, mode.share);
        if (error != kErrorSuccess) {
            return error;
        }
        // Only now: truncating before the share check would damage another's file.
        if (Truncates(mode.disposition) && ::ftruncate(fd, 0) != 0) {
            return FromErrno(errno);
        }
        file = std::move(opened);
        return kErrorSuccess;
    }

    WinError GetInfo(const std::u16string& path, FileInfo& info) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        struct stat st {};
        if (error == kErrorSuccess && ::stat(hostPath.c_str(), &st) != 0) {
            error = FromErrnoForPath(errno, hostPath);
        }
        if (error != kErrorSuccess) {
            return error;
        }
        info.attributes = AttributesOf(st);
        info.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        info.lastWriteTime = FileTimeOf(st.st_mtim);
        return kErrorSuccess;
    }

    WinError ListFolder(const std::u16string& pattern, std::vector<FolderEntry>& entries) override;

    WinError RemoveFile(const std::u16string& path) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        return error != kErrorSuccess ? error : DeleteHostFile(hostPath);
    }

    WinError CreateFolder(const std::u16string& path) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        if (error != kErrorSuccess) {
            return error;
        }
        if (::mkdir(hostPath.c_str(), 0755) == 0) {
            return kErrorSuccess;
        }
        return errno == EEXIST ? kErrorAlreadyExists : FromErrnoForPath(errno, hostPath);
    }

    WinError RemoveFolder(const std::u16string& path) override {
        std::string hostPath;
        WinError error = CurrentMachine()->MapPath(path, hostPath);
        if (error != kErrorSuccess) {
            return error;
        }
        // A link to a folder is removed itself, never what it points at (as Windows
        // removes a directory symbolic link).
        struct stat st {};
        if (::lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            struct stat target {};
            bool folder = ::stat(hostPath.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
            return !folder                           ? kErrorDirectory
                   : ::unlink(hostPath.c_str()) == 0 ? kErrorSuccess
                                                     : FromErrnoForPath(errno, hostPath);
        }
        if (::rmdir(hostPath.c_str()) == 0) {
            return kErrorSuccess;
        }
        if (errno == EEXIST || errno == ENOTEMPTY) {
            return kErrorDirNotEmpty;
        }
        return errno == ENOTDIR ? kErrorDirectory : FromErrnoForPath(errno, hostPath);
    }
};

}  // namespace

WinError DeleteHostFile(const std::string& hostPath) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno != ELOOP) {
        return FromErrnoForPath(errno, hostPath);
    }
    struct stat st {};
    // A folder, or a file with the read-only attribute, is not deleted as a file.
    bool refused = fd >= 0 && ::fstat(fd, &st) == 0 &&
                   (S_ISDIR(st.st_mode) || (AttributesOf(st) & kAttributeReadOnly) != 0);
    WinError error = refused   ? kErrorAccessDenied
                     : fd >= 0 ? CheckDeleteAllowed(fd)
                               : kErrorSuccess;
    if (fd >= 0) {
        ::close(fd);
    }
    // The image of a running program cannot be deleted, as on Windows. Only a file that
    // can be executed can be one, which spares the look through /proc for the others.
    if (error == kErrorSuccess && fd >= 0 && (st.st_mode & 0111) != 0 &&
        kyt::host::IsImageInUse(CurrentMachine()->Root(), hostPath)) {
        error = kErrorAccessDenied;
    }
    if (error == kErrorSuccess && ::unlink(hostPath.c_str()) != 0) {
        error = FromErrnoForPath(errno, hostPath);
    }
    return error;
}

namespace {

bool IsDriveRoot(const std::string& folder) {
    for (const Drive& d : CurrentMachine()->Settings().drives) {
        if (d.directory == folder) {
            return true;
        }
    }
    return false;
}

// NTFS lists "." and ".." first, then the names in the order of their upper-case
// forms; callers such as EmptyFolder report on the last entry, so the order shows.
bool ListedBefore(const FolderEntry& a, const FolderEntry& b) {
    auto rank = [](const std::u16string& n) { return n == u"." ? 0 : n == u".." ? 1 : 2; };
    if (rank(a.name) != rank(b.name)) {
        return rank(a.name) < rank(b.name);
    }
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](char16_t x, char16_t y) { return AsciiUpper(x) < AsciiUpper(y); });
}

WinError HostFileSystem::ListFolder(const std::u16string& pattern,
                                    std::vector<FolderEntry>& entries) {
    entries.clear();
    std::string hostPattern;
    WinError error = CurrentMachine()->MapPath(pattern, hostPattern, true);
    std::string::size_type slash = hostPattern.find_last_of('/');
    if (error != kErrorSuccess || slash == std::string::npos) {
        return error != kErrorSuccess ? error : kErrorPathNotFound;
    }
    std::string folder = hostPattern.substr(0, slash);
    std::u16string mask = Utf8ToUtf16(hostPattern.substr(slash + 1));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return FromErrno(errno) == kErrorFileNotFound ? kErrorPathNotFound : FromErrno(errno);
    }
    bool root = IsDriveRoot(folder);
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        bool dots = name == "." || name == "..";
        std::u16string wide = Utf8ToUtf16(name);
        struct stat st {};
        if ((dots && root) || !MatchesWildcard(mask, wide) ||
            ::stat((folder + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        entries.push_back({wide, AttributesOf(st)});
    }
    std::sort(entries.begin(), entries.end(), ListedBefore);
    return entries.empty() ? kErrorFileNotFound : kErrorSuccess;
}

}  // namespace
}  // namespace host

template <>
FileSystem& DefaultArea<FileSystem>() {
    static host::HostFileSystem files;
    return files;
}

}  // namespace kyt::os
