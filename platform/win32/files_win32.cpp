// Windows files: CreateFileW and friends.
#include <windows.h>

#include "platform/files.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// Owns an open handle and closes it once, in the destructor; a copy would close it a second time,
// so copying is deleted.
class Win32File final : public File {
  public:
    explicit Win32File(HANDLE handle) : handle_(handle) {}
    ~Win32File() override { CloseHandle(handle_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;

    WinError Seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position) override {
        LARGE_INTEGER move;
        move.QuadPart = distance;
        LARGE_INTEGER at;
        // The origin is passed on as a number, so SeekOrigin's values have to equal FILE_BEGIN,
        // FILE_CURRENT and FILE_END.
        if (!SetFilePointerEx(handle_, move, &at, static_cast<DWORD>(origin))) {
            return GetLastError();
        }
        // Null is allowed for callers that don't need the new position; on failure nothing is
        // stored.
        if (position != nullptr) {
            *position = static_cast<std::uint64_t>(at.QuadPart);
        }
        return kErrorSuccess;
    }

    WinError Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        DWORD n = 0;
        // At the end of a file ReadFile succeeds with n at 0, so callers detect the end by the
        // count, not by an error.
        BOOL ok = ReadFile(handle_, buffer, size, &n, nullptr);
        read = n;
        return ok ? kErrorSuccess : GetLastError();
    }

    WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
        DWORD n = 0;
        BOOL ok = WriteFile(handle_, data, size, &n, nullptr);
        // Stored on failure too; n starts at 0, so the caller doesn't see an old count.
        written = n;
        return ok ? kErrorSuccess : GetLastError();
    }

    WinError Size(std::uint64_t& size) override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(handle_, &s)) {
            return GetLastError();
        }
        size = static_cast<std::uint64_t>(s.QuadPart);
        return kErrorSuccess;
    }

  private:
    HANDLE handle_;
};

class Win32FileSystem final : public FileSystem {
  public:
    WinError Open(const std::u16string& path, const OpenMode& mode,
                  std::unique_ptr<File>& file) override {
        // Lets go of any file the caller still holds before opening the next, so its share mode
        // can't block reopening the same path. After a failure the pointer stays null.
        file.reset();
        HANDLE h =
            CreateFileW(Wide(path), mode.access, mode.share, nullptr,
                        static_cast<DWORD>(mode.disposition), FILE_ATTRIBUTE_NORMAL, nullptr);
        // CreateFileW signals failure with INVALID_HANDLE_VALUE, not with null.
        if (h == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        file = std::make_unique<Win32File>(h);
        return kErrorSuccess;
    }

    WinError GetInfo(const std::u16string& path, FileInfo& info) override {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (!GetFileAttributesExW(Wide(path), GetFileExInfoStandard, &data)) {
            return GetLastError();
        }
        info.attributes = data.dwFileAttributes;
        // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. A
        // high part of 1 and a low part of 0 make 4294967296 bytes.
        info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        // A FILETIME as one number: 100-nanosecond steps since the start of 1601, UTC.
        info.lastWriteTime =
            (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
            data.ftLastWriteTime.dwLowDateTime;
        return kErrorSuccess;
    }

    WinError ListFolder(const std::u16string& pattern, std::vector<FolderEntry>& entries) override {
        entries.clear();
        WIN32_FIND_DATAW found;
        // A pattern that matches nothing ends here with an error, not with success and an empty
        // list.
        HANDLE h = FindFirstFileW(Wide(pattern), &found);
        if (h == INVALID_HANDLE_VALUE) {
            return GetLastError();
        }
        // FindFirstFileW has already filled in the first entry, so it is stored before the next is
        // asked for. The "." and ".." entries are kept when Windows reports them.
        do {
            entries.push_back(
                {reinterpret_cast<const char16_t*>(found.cFileName), found.dwFileAttributes});
        } while (FindNextFileW(h, &found));
        // Search handles need FindClose; CloseHandle is not meant for them.
        FindClose(h);
        return kErrorSuccess;
    }

    WinError RemoveFile(const std::u16string& path) override {
        return DeleteFileW(Wide(path)) ? kErrorSuccess : GetLastError();
    }
    // Creates the last folder of the path alone: its parent must exist, and an existing folder is
    // an error.
    WinError CreateFolder(const std::u16string& path) override {
        return CreateDirectoryW(Wide(path), nullptr) ? kErrorSuccess : GetLastError();
    }
    // Windows removes a folder only when it is empty.
    WinError RemoveFolder(const std::u16string& path) override {
        return RemoveDirectoryW(Wide(path)) ? kErrorSuccess : GetLastError();
    }
};

}  // namespace

template <>
FileSystem& DefaultArea<FileSystem>() {
    static Win32FileSystem files;
    return files;
}

}  // namespace kyt::os
