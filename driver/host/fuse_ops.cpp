// FUSE operations of the host filter (high-level API; paths relative to the mount).
#include "driver/host/fuse_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "driver/host/judge.h"
#include "driver/host/lower_names.h"

namespace kyt::hostdrv {
namespace {

// The private data is the FilterContext given to fuse_new and handed on by Init. It is found
// through libfuse's per-thread request context, so this works only while a request is being
// served.
const FilterContext& Context() {
    return *static_cast<const FilterContext*>(fuse_get_context()->private_data);
}

pid_t Tid() {
    return fuse_get_context()->pid;
}

int Lower() {
    return Context().drive->lowerFd;
}

// Reads errno, so the system call must be the last thing done before it; a call in between could
// replace the error that is reported.
int Result(int r) {
    return r < 0 ? -errno : 0;
}

// Path-only calls (xattrs) reach the lower file through its folder's descriptor, opened
// beneath the drive; the name lasts as long as the object.
class ProcPath {
  public:
    explicit ProcPath(const char* path) : at_(Lower(), path) {
        text_ = at_.error() != 0
                    ? std::string()
                    : "/proc/self/fd/" + std::to_string(at_.folder()) + "/" + at_.leaf();
    }
    // Empty when the folder could not be opened: the call then fails with ENOENT.
    const char* c_str() const { return text_.c_str(); }

  private:
    LowerName at_;
    std::string text_;
};

// New files belong to the caller; the group stays the folder's when it is set-group-id.
// `known`: the new name's folder, when the caller has it open already.
void GiveToCaller(const char* path, int fd, const LowerName* known = nullptr) {
    const fuse_context* ctx = fuse_get_context();
    if (ctx->uid == 0 && ctx->gid == 0) {
        return;
    }
    std::optional<LowerName> opened;
    if (known == nullptr) {
        opened.emplace(Lower(), path);
    }
    const LowerName& at = known != nullptr ? *known : *opened;
    if (at.error() != 0) {
        return;
    }
    struct stat parent;
    gid_t gid = ctx->gid;
    if (fstat(at.folder(), &parent) == 0 && (parent.st_mode & S_ISGID)) {
        gid = static_cast<gid_t>(-1);
    }
    if (fd >= 0) {
        (void)!fchown(fd, ctx->uid, gid);
    } else {
        (void)!fchownat(at.folder(), at.leaf(), ctx->uid, gid, AT_SYMLINK_NOFOLLOW);
    }
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
    // Inode numbers come from the lower file system, as filled in by GetAttr and ReadDir, instead
    // of being made up by libfuse.
    cfg->use_ino = 1;
    // Without this, libfuse turns the unlink of an open file into a rename to a hidden name; that
    // would reach Rename and be judged as such, not as a delete.
    cfg->hard_remove = 1;
    // For these five seconds the kernel may answer lookups and stats from its cache without asking
    // the filter; a missing name is remembered for one second.
    cfg->entry_timeout = 5.0;
    cfg->attr_timeout = 5.0;
    cfg->negative_timeout = 1.0;
    // No write-back cache: with it every close drops the cached block count, so the next
    // stat is a round trip, and renames and writes send their times back in requests of
    // their own. Buffered writes go through at once and are judged before they land.
    conn->want &= ~static_cast<unsigned>(FUSE_CAP_WRITEBACK_CACHE);
    // What is returned here becomes the private_data of later requests, so Context() depends on
    // it.
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi != nullptr) {
        return Result(fstat(static_cast<int>(fi->fh), st));
    }
    return StatBeneath(Lower(), path, st);
}

int ReadLink(const char* path, char* buffer, size_t size) {
    LowerName at(Lower(), path);
    if (at.error() != 0) {
        return -at.error();
    }
    ssize_t n = readlinkat(at.folder(), at.leaf(), buffer, size - 1);
    if (n < 0) {
        return -errno;
    }
    buffer[n] = '\0';
    return 0;
}

int MakeNode(const char* path, mode_t mode, dev_t device) {
    if (int refused = Judge(Context(), Tid(), NewNameRequest(false), path)) {
        return refused;
    }
    LowerName at(Lower(), path);
    if (at.error() != 0) {
        return -at.error();
    }
    if (mknodat(at.folder(), at.leaf(), mode, device) != 0) {
        return -errno;
    }
    GiveToCaller(path, -1, &at);
    return 0;
}

int MakeDirectory(const char* path, mode_t mode) {
    if (int refused = Judge(Context(), Tid(), NewNameRequest(true), path)) {
        return refused;
    }
    LowerName at(Lower(), path);
    if (at.error() != 0) {
        return -at.error();
    }
    if (mkdirat(at.folder(), at.leaf(), mode) != 0) {
        return -errno;
    }
    GiveToCaller(path, -1, &at);
    return 0;
}

int RemoveName(const char* path, int flags) {
    LowerName at(Lower(), path);
    return at.error() != 0 ? -at.error() : Result(unlinkat(at.folder(), at.leaf(), flags));
}

int Unlink(const char* path) {
    if (int refused = Judge(Context(), Tid(), DeleteRequest(), path)) {
        return refused;
    }
    return RemoveName(path, 0);
}

int RemoveDirectory(const char* path) {
    if (int refused = Judge(Context(), Tid(), DeleteRequest(), path)) {
        return refused;
    }
    return RemoveName(path, AT_REMOVEDIR);
}

int Symlink(const char* target, const char* path) {
    if (int refused = Judge(Context(), Tid(), NewNameRequest(false), path)) {
        return refused;
    }
    LowerName at(Lower(), path);
    if (at.error() != 0) {
        return -at.error();
    }
    if (symlinkat(target, at.folder(), at.leaf()) != 0) {
        return -errno;
    }
    GiveToCaller(path, -1, &at);
    return 0;
}

// The two names of a rename or link, each beneath the drive.
struct LowerNames {
    LowerNames(const char* source, const char* target)
        : from(Lower(), source), to(Lower(), target) {}
    int error() const { return from.error() != 0 ? from.error() : to.error(); }
    LowerName from;
    LowerName to;
};

int Rename(const char* from, const char* to, unsigned int flags) {
    if (int refused = JudgeRename(Context(), Tid(), from, to)) {
        return refused;
    }
    // An exchange also moves the target's file to the source's name: two renames.
    if ((flags & RENAME_EXCHANGE) != 0) {
        if (int refused = JudgeRename(Context(), Tid(), to, from)) {
            return refused;
        }
    }
    LowerNames names(from, to);
    return names.error() != 0 ? -names.error()
                              : Result(renameat2(names.from.folder(), names.from.leaf(),
                                                 names.to.folder(), names.to.leaf(), flags));
}

int Link(const char* from, const char* to) {
    if (int refused = JudgeLink(Context(), Tid(), from, to)) {
        return refused;
    }
    LowerNames names(from, to);
    return names.error() != 0 ? -names.error()
                              : Result(linkat(names.from.folder(), names.from.leaf(),
                                              names.to.folder(), names.to.leaf(), 0));
}

int ChangeMode(const char* path, mode_t mode, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), SecurityRequest(), path)) {
        return refused;
    }
    if (fi != nullptr) {
        return Result(fchmod(static_cast<int>(fi->fh), mode));
    }
    LowerName at(Lower(), path);
    // The kernel follows links itself and never changes a link's mode.
    return at.error() != 0 ? -at.error()
                           : Result(fchmodat(at.folder(), at.leaf(), mode, AT_SYMLINK_NOFOLLOW));
}

int ChangeOwner(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), SecurityRequest(), path)) {
        return refused;
    }
    if (fi != nullptr) {
        return Result(fchown(static_cast<int>(fi->fh), uid, gid));
    }
    LowerName at(Lower(), path);
    return at.error() != 0
               ? -at.error()
               : Result(fchownat(at.folder(), at.leaf(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), WriteRequest(), path)) {
        return refused;
    }
    if (fi != nullptr) {
        return Result(ftruncate(static_cast<int>(fi->fh), size));
    }
    int fd = OpenBeneath(Lower(), path, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) {
        return -errno;
    }
    int r = Result(ftruncate(fd, size));
    close(fd);
    return r;
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), TimesRequest(), path)) {
        return refused;
    }
    if (fi != nullptr) {
        return Result(futimens(static_cast<int>(fi->fh), times));
    }
    LowerName at(Lower(), path);
    return at.error() != 0 ? -at.error()
                           : Result(utimensat(at.folder(), at.leaf(), times, AT_SYMLINK_NOFOLLOW));
}

// Handles that can write a protected file are direct I/O: every write reaches the filter
// from its writer, never later from the page cache (a shared writable mapping of them is
// refused); all others keep the kernel's page cache.
void ChooseCaching(const char* path, fuse_file_info* fi) {
    // Both conditions are needed: a read-only open keeps the page cache even on a protected file,
    // and so does a writable open of an unprotected one. NeedsDirectWrites is not asked at all for
    // opens that do not write.
    bool direct = OpensForWriting(fi->flags) && NeedsDirectWrites(Context(), path);
    fi->direct_io = direct ? 1 : 0;
    fi->keep_cache = direct ? 0 : 1;
}

// The open flags the lower open takes (openat2 refuses any it does not know); the kernel
// follows links itself, so a link met here is never opened.
int LowerOpenFlags(int flags) {
    constexpr int kKept = O_ACCMODE | O_APPEND | O_NONBLOCK | O_DSYNC | O_SYNC | O_DIRECT |
                          O_LARGEFILE | O_DIRECTORY | O_NOATIME | O_TRUNC | FASYNC;
    return (flags & kKept) | O_NOFOLLOW;
}

int Open(const char* path, fuse_file_info* fi) {
    const FilterContext& context = Context();
    if (IsExecOpen(fi->flags)) {
        // The pending rule set first, as for any file request; then the launch guard.
        FilterRequest request = CreateRequest(fi->flags, false);
        core::PreOperationWanted(*context.state, request.majorFunction, request.parameter, true,
                                 static_cast<uintptr_t>(Tid()), false);
        if (int refused = GuardExec(context, Tid(), path)) {
            return refused;
        }
    }
    if (int refused = Judge(context, Tid(), CreateRequest(fi->flags, false), path)) {
        return refused;
    }
    int fd = OpenBeneath(Lower(), path, LowerOpenFlags(fi->flags));
    if (fd < 0) {
        return -errno;
    }
    fi->fh = static_cast<uint64_t>(fd);
    ChooseCaching(path, fi);
    return 0;
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), CreateRequest(fi->flags | O_CREAT, false), path)) {
        return refused;
    }
    int fd = OpenBeneath(Lower(), path, LowerOpenFlags(fi->flags) | O_CREAT | (fi->flags & O_EXCL),
                         mode);
    if (fd < 0) {
        return -errno;
    }
    GiveToCaller(path, fd);
    fi->fh = static_cast<uint64_t>(fd);
    ChooseCaching(path, fi);
    return 0;
}

// Judged at each read that reaches the filter, not only at open, so a rule set after the open
// still applies to handles already held. Reads answered from the kernel's page cache do not come
// here.
int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), ReadRequest(), path)) {
        return refused;
    }
    // pread carries its own offset, so several loop threads can serve one handle without
    // disturbing each other. End of file gives 0, a short read its real count.
    ssize_t n = pread(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int Write(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), WriteRequest(), path)) {
        return refused;
    }
    ssize_t n = pwrite(static_cast<int>(fi->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int StatFs(const char*, struct statvfs* st) {
    return Result(fstatvfs(Lower(), st));
}

// The kernel sends one release per successful open, after the last duplicate of the handle is
// gone, so this is where the descriptor from Open or Create is closed.
int Release(const char*, fuse_file_info* fi) {
    close(static_cast<int>(fi->fh));
    return 0;
}

int Fsync(const char*, int dataOnly, fuse_file_info* fi) {
    int fd = static_cast<int>(fi->fh);
    return Result(dataOnly != 0 ? fdatasync(fd) : fsync(fd));
}

// Judged as a write, because depending on the mode it can extend a file, punch holes in it or zero
// a range.
int Fallocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), WriteRequest(), path)) {
        return refused;
    }
    return Result(fallocate(static_cast<int>(fi->fh), mode, offset, length));
}

// Judged as a security change, like chmod and chown: extended attributes also carry access control
// lists and file capabilities.
int SetXattr(const char* path, const char* name, const char* value, size_t size, int flags) {
    if (int refused = Judge(Context(), Tid(), SecurityRequest(), path)) {
        return refused;
    }
    return Result(lsetxattr(ProcPath(path).c_str(), name, value, size, flags));
}

// With size 0 the system call returns the length needed, and that goes back as a positive count; a
// buffer that is too small gives -ERANGE.
int GetXattr(const char* path, const char* name, char* value, size_t size) {
    ssize_t n = lgetxattr(ProcPath(path).c_str(), name, value, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int ListXattr(const char* path, char* list, size_t size) {
    ssize_t n = llistxattr(ProcPath(path).c_str(), list, size);
    return n < 0 ? -errno : static_cast<int>(n);
}

int RemoveXattr(const char* path, const char* name) {
    if (int refused = Judge(Context(), Tid(), SecurityRequest(), path)) {
        return refused;
    }
    return Result(lremovexattr(ProcPath(path).c_str(), name));
}

// State of one open directory between ReadDir calls. entry is one that was read but did not fit
// the last reply, or null; offset is the position at which the next call continues without a seek.
// entry points into memory owned by dir, so it is valid only until the next readdir or closedir.
struct DirHandle {
    DIR* dir;
    dirent* entry;
    off_t offset;
};

int OpenDir(const char* path, fuse_file_info* fi) {
    if (int refused = Judge(Context(), Tid(), CreateRequest(O_RDONLY, true), path)) {
        return refused;
    }
    int fd = OpenBeneath(Lower(), path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) {
        return -errno;
    }
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        int error = errno;
        close(fd);
        return -error;
    }
    fi->fh = reinterpret_cast<uint64_t>(new DirHandle{dir, nullptr, 0});
    return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t offset, fuse_file_info* fi,
            fuse_readdir_flags) {
    DirHandle* d = reinterpret_cast<DirHandle*>(fi->fh);
    // A different offset means the reader rewound or jumped. The held-back entry belongs to the
    // old position and must go, or it would be listed at the wrong place.
    if (offset != d->offset) {
        seekdir(d->dir, offset);
        d->entry = nullptr;
        d->offset = offset;
    }
    while (true) {
        if (d->entry == nullptr) {
            d->entry = readdir(d->dir);
            if (d->entry == nullptr) {
                break;
            }
        }
        struct stat st {};
        st.st_ino = d->entry->d_ino;
        // The directory entry types are the file type bits of st_mode shifted down by 12: DT_DIR
        // is 4, and 4 << 12 is 0x4000, which is S_IFDIR. An unknown type, 0, stays 0.
        st.st_mode = static_cast<mode_t>(d->entry->d_type << 12);
        // Taken after readdir, so it names the position behind this entry; the kernel passes it
        // back as the offset of the next call.
        off_t next = telldir(d->dir);
        // Non-zero means the reply buffer is full. entry and offset are left as they are, so the
        // next call finds its offset equal to the stored one, skips the seek and offers this same
        // entry first; nothing is lost or listed twice.
        if (fill(buffer, d->entry->d_name, &st, next, static_cast<fuse_fill_dir_flags>(0)) != 0) {
            break;
        }
        d->entry = nullptr;
        d->offset = next;
    }
    return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
    DirHandle* d = reinterpret_cast<DirHandle*>(fi->fh);
    // Also closes the descriptor opened in OpenDir, so it needs no close of its own.
    closedir(d->dir);
    delete d;
    return 0;
}

fuse_operations MakeOperations() {
    fuse_operations ops{};
    ops.init = Init;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.mknod = MakeNode;
    ops.mkdir = MakeDirectory;
    ops.unlink = Unlink;
    ops.rmdir = RemoveDirectory;
    ops.symlink = Symlink;
    ops.rename = Rename;
    ops.link = Link;
    ops.chmod = ChangeMode;
    ops.chown = ChangeOwner;
    ops.truncate = Truncate;
    ops.utimens = SetTimes;
    ops.open = Open;
    ops.create = Create;
    ops.read = Read;
    ops.write = Write;
    ops.statfs = StatFs;
    ops.release = Release;
    ops.fsync = Fsync;
    ops.fallocate = Fallocate;
    ops.setxattr = SetXattr;
    ops.getxattr = GetXattr;
    ops.listxattr = ListXattr;
    ops.removexattr = RemoveXattr;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    return ops;  // no flush: a close costs no round trip
}

}  // namespace

const fuse_operations& FilterOperations() {
    // Built at the first call, and the language makes that initialisation thread-safe; the
    // reference stays valid for later mounts.
    static const fuse_operations ops = MakeOperations();
    return ops;
}

}  // namespace kyt::hostdrv
