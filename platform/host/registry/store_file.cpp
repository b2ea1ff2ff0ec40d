#include "platform/host/registry/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/base/fd_io.h"
#include "platform/host/base/unique_fd.h"

namespace kyt::hostreg {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A replacement keeps the permissions of the file it replaces; a first file gets the
// process's usual ones (0666 less the umask).
bool ExistingMode(const std::string& path, mode_t& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    mode = st.st_mode & 07777;
    return true;
}

bool SyncFolder(const std::string& path) {
    host::UniqueFd folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.get() >= 0 && ::fsync(folder.get()) == 0;
}

}  // namespace

Status ReadStoreFile(const std::string& path, std::string& content, bool& exists) {
    content.clear();
    exists = false;
    host::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return errno == ENOENT ? kOk : kRegistryIoFailed;
    }
    exists = true;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return kRegistryIoFailed;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        return kRegistryCorrupt;
    }
    // Sized from fstat; a file that grows meanwhile is read to its end all the same.
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    while (true) {
        if (done == content.size()) {
            if (content.size() > kMaxFileBytes) {
                return kRegistryCorrupt;
            }
            content.resize(content.size() * 2);
        }
        const ssize_t n = ::read(fd.get(), &content[done], content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return kRegistryIoFailed;
        }
        if (n == 0) {
            content.resize(done);
            return done > kMaxFileBytes ? kRegistryCorrupt : kOk;
        }
        done += static_cast<std::size_t>(n);
    }
}

Status ReplaceStoreFile(const std::string& path, const std::string& content) {
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());  // a crashed writer's leftover
    host::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        return kRegistryIoFailed;
    }
    mode_t mode = 0;
    const bool keepMode = ExistingMode(path, mode);
    const bool written = (!keepMode || ::fchmod(fd.get(), mode) == 0) &&
                         host::WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0 && fd.Close();
    if (!written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return kRegistryIoFailed;
    }
    // The new file is in place; a failed folder sync only weakens durability after a crash.
    SyncFolder(path);
    return kOk;
}

// flock needs no write access, so a lock file another account created serves too.
WriterLock::WriterLock(const std::string& storePath)
    : lock_(::open((storePath + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0666)) {}

}  // namespace kyt::hostreg
