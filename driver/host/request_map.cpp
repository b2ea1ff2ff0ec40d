// The mapping of FUSE requests onto the requests the core knows.
#include "driver/host/request_map.h"

#include <fcntl.h>

#include "driver/core/core.h"

namespace kyt::hostdrv {
namespace {

// Disposition 5 with options 0x40 gives 0x05000040. The mask keeps option bits above the low 24
// from changing the disposition.
std::uint32_t Word(std::uint32_t disposition, std::uint32_t options) {
    return disposition << 24 | (options & 0xFFFFFFu);
}

}  // namespace

FilterRequest CreateRequest(int flags, bool directory) {
    std::uint32_t disposition = FILE_OPEN;
    const bool create = (flags & O_CREAT) != 0;
    const bool truncate = (flags & O_TRUNC) != 0;
    // Exclusive creation is tested first, so O_CREAT|O_EXCL|O_TRUNC is FILE_CREATE: a file that
    // must be new has nothing to truncate. O_EXCL without O_CREAT has no effect here.
    if (create && (flags & O_EXCL) != 0) {
        disposition = FILE_CREATE;
    } else if (create && truncate) {
        disposition = FILE_OVERWRITE_IF;
    } else if (create) {
        disposition = FILE_OPEN_IF;
    } else if (truncate) {
        disposition = FILE_OVERWRITE;
    }
    const std::uint32_t options = directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE;
    return {core::IRP_MJ_CREATE, Word(disposition, options)};
}

FilterRequest NewNameRequest(bool directory) {
    return {core::IRP_MJ_CREATE,
            Word(FILE_CREATE, directory ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE)};
}

FilterRequest ReadRequest() {
    return {core::IRP_MJ_READ, 0};
}

FilterRequest WriteRequest() {
    return {core::IRP_MJ_WRITE, 0};
}

FilterRequest TimesRequest() {
    // For set-information requests the parameter is the bare information class, not packed by
    // Word.
    return {core::IRP_MJ_SET_INFORMATION, FileBasicInformation};
}

FilterRequest SecurityRequest() {
    return {core::IRP_MJ_SET_SECURITY, 0};
}

FilterRequest DeleteRequest() {
    return {core::IRP_MJ_SET_INFORMATION, FileDispositionInformation};
}

FilterRequest RenameRequest() {
    return {core::IRP_MJ_SET_INFORMATION, FileRenameInformation};
}

FilterRequest LinkRequest() {
    return {core::IRP_MJ_SET_INFORMATION, FileLinkInformation};
}

bool IsExecOpen(int flags) {
    return (flags & kExecOpenFlag) != 0;
}

bool OpensForWriting(int flags) {
    // The access mode is a small field whose O_RDONLY is 0, so it is masked and compared, not
    // tested as a bit. O_RDONLY|O_TRUNC counts as writing because it empties the file.
    return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC) != 0;
}

}  // namespace kyt::hostdrv
