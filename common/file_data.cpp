// Writing, reading and measuring whole files.
#include <memory>

#include "common/file.h"
#include "common/trace.h"
#include "platform/files.h"

namespace kyt {
namespace {

// Code page 936 bytes of the library's own trace texts (DebugTrace is ANSI).
// "创建文件或者打开文件失败 ErrorCode = [%d]"
constexpr char kOpenForWriteFailed[] =
    "\xb4\xb4\xbd\xa8\xce\xc4\xbc\xfe\xbb\xf2\xd5\xdf\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe\xca\xa7\xb0"
    "\xdc"
    " ErrorCode = [%d]";
// "移动指针到文件末尾失败 ErrorCode = [%d]"
constexpr char kSeekToEndFailed[] =
    "\xd2\xc6\xb6\xaf\xd6\xb8\xd5\xeb\xb5\xbd\xce\xc4\xbc\xfe\xc4\xa9\xce\xb2\xca\xa7\xb0\xdc"
    " ErrorCode = [%d]";
// "写文件数据失败 ErrorCode = [%d]"
constexpr char kWriteFailed[] =
    "\xd0\xb4\xce\xc4\xbc\xfe\xca\xfd\xbe\xdd\xca\xa7\xb0\xdc ErrorCode = [%d]";

int AsInt(os::WinError error) {
    return static_cast<int>(error);
}

os::WinError OpenForReading(const std::u16string& path, std::unique_ptr<os::File>& file) {
    // Sharing only reads makes the open fail while another program holds the file open for
    // writing. A missing file is an error and is not created.
    os::OpenMode mode{os::kAccessRead, os::kShareRead, os::Disposition::kOpenExisting};
    return os::Files().Open(path, mode, file);
}

}  // namespace

bool WriteFileData(const std::u16string& path, const void* data, std::uint32_t size, bool append) {
    // Null data with size 0 is let through, which creates an empty file or, without `append`,
    // empties an existing one.
    if (path.empty() || (data == nullptr && size != 0)) {
        return false;
    }
    // Without `append` the old contents are gone as soon as the open succeeds, even if the write
    // then fails.
    os::OpenMode mode{os::kAccessWrite, os::kShareNone,
                      append ? os::Disposition::kOpenAlways : os::Disposition::kCreateAlways};
    std::unique_ptr<os::File> file;
    os::WinError error = os::Files().Open(path, mode, file);
    if (error != os::kErrorSuccess) {
        DebugTrace(kOpenForWriteFailed, AsInt(error));
        return false;
    }
    // `error` is assigned only when appending; otherwise it still holds the success of the open.
    if (append && (error = file->Seek(0, os::SeekOrigin::kEnd, nullptr)) != os::kErrorSuccess) {
        DebugTrace(kSeekToEndFailed, AsInt(error));
        return false;
    }
    std::uint32_t written = 0;
    error = file->Write(data, size, written);
    if (error != os::kErrorSuccess) {
        DebugTrace(kWriteFailed, AsInt(error));
        return false;
    }
    return true;
}

bool ReadFileData(const std::u16string& path, std::int32_t offset, void* buffer,
                  std::uint32_t& size) {
    if (buffer == nullptr || size == 0 || path.empty()) {
        return false;
    }
    std::unique_ptr<os::File> file;
    os::WinError error = OpenForReading(path, file);
    if (error != os::kErrorSuccess) {
        WideTrace(u8"打开文件失败 ErrorCode = [%d]", AsInt(error));
        return false;
    }
    // Seeking beyond the end is not an error on Windows; the read then delivers 0 bytes and the
    // function returns true with `size` 0.
    if ((error = file->Seek(offset, os::SeekOrigin::kBegin, nullptr)) != os::kErrorSuccess) {
        WideTrace("SetFilePointer FASLSE ErrorCode = [%d]", AsInt(error));
        return false;
    }
    std::uint32_t read = 0;
    if ((error = file->Read(buffer, size, read)) != os::kErrorSuccess) {
        WideTrace("ReadFile FASLSE ErrorCode = [%d]", AsInt(error));
        return false;
    }
    // Changed only on success; after a failure `size` still holds the number requested. Asking for
    // 64 bytes at offset 90 of a 100-byte file gives 10.
    size = read;
    return true;
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<os::File> file;
    std::uint64_t size = 0;
    if (OpenForReading(path, file) != os::kErrorSuccess || file->Size(size) != os::kErrorSuccess ||
        size > 0xFFFFFFFFu) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::uint32_t read = 0;
        if (file->Read(&bytes[done], static_cast<std::uint32_t>(bytes.size() - done), read) !=
                os::kErrorSuccess ||
            read == 0) {
            return false;
        }
        done += read;
    }
    return true;
}

// A result of 0 can mean an empty file, one that cannot be opened or a failed size query.
std::uint32_t GetFileLength(const std::u16string& path) {
    std::unique_ptr<os::File> file;
    std::uint64_t size = 0;
    if (OpenForReading(path, file) != os::kErrorSuccess || file->Size(size) != os::kErrorSuccess) {
        return 0;
    }
    // Sizes from 4 GiB up wrap: 0x100000005 bytes are returned as 5.
    return static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
}

}  // namespace kyt
