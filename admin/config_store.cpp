#include "admin/config_store.h"

#include <memory>

#include "common/config/config_reader.h"
#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/sleep.h"

namespace kyt::admin {
namespace {

// Shared with every writer: the service may have the file open while it is read.
constexpr os::OpenMode kReadMode{os::kAccessRead,
                                 os::kShareRead | os::kShareWrite | os::kShareDelete,
                                 os::Disposition::kOpenExisting};
constexpr os::OpenMode kWriteMode{os::kAccessWrite, os::kShareNone, os::Disposition::kCreateAlways};

StoreError ReadAll(const std::u16string& path, std::string& bytes) {
    std::unique_ptr<os::File> file;
    const os::WinError opened = os::Files().Open(path, kReadMode, file);
    if (opened == os::kErrorFileNotFound || opened == os::kErrorPathNotFound)
        return StoreError::Missing;
    std::uint64_t size = 0;
    if (opened != os::kErrorSuccess || file->Size(size) != os::kErrorSuccess ||
        size > kMaxConfigBytes)
        return StoreError::Unreadable;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::uint32_t got = 0;
        const auto want = static_cast<std::uint32_t>(bytes.size() - done);
        if (file->Read(&bytes[done], want, got) != os::kErrorSuccess)
            return StoreError::Unreadable;
        if (got == 0)
            break;  // shortened meanwhile; what was read is judged by its marker
        done += got;
    }
    bytes.resize(done);
    return StoreError::None;
}

bool WriteAll(const std::u16string& path, const std::string& bytes) {
    std::unique_ptr<os::File> file;
    if (os::Files().Open(path, kWriteMode, file) != os::kErrorSuccess)
        return false;
    std::uint32_t written = 0;
    const bool ok = file->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), written) ==
                        os::kErrorSuccess &&
                    written == bytes.size();
    file.reset();  // closed before the move: Windows cannot move an open file
    return ok;
}

// The service notices a new config.db only by its modification time, to the second: a
// file replacing one of the same second could go unseen for good (the service may have
// read the older one in that second already). Such a save waits for the next second and
// writes its temporary again.
bool WriteInANewSecond(const std::u16string& temp, const std::u16string& path,
                       const std::string& bytes) {
    constexpr std::uint64_t kSecond = 10'000'000;  // FILETIME units
    if (!WriteAll(temp, bytes))
        return false;
    os::FileInfo written;
    os::FileInfo replaced;
    if (os::Files().GetInfo(temp, written) != os::kErrorSuccess ||
        os::Files().GetInfo(path, replaced) != os::kErrorSuccess ||
        written.lastWriteTime / kSecond != replaced.lastWriteTime / kSecond)
        return true;
    const std::uint64_t rest = kSecond - written.lastWriteTime % kSecond;
    os::Sleeps().Sleep(static_cast<std::uint32_t>(rest / 10'000) + 10);
    return WriteAll(temp, bytes);
}

// The service opens config.db for a moment after each change, without sharing deletion;
// a move that meets that open is tried again rather than reported.
bool MoveOver(const std::u16string& temp, const std::u16string& path) {
    constexpr int kTries = 10;
    constexpr std::uint32_t kPauseMs = 50;
    for (int i = 0;; ++i) {
        const os::WinError error = os::FileReplacer().MoveOver(temp, path);
        if (error == os::kErrorSuccess)
            return true;
        if ((error != os::kErrorSharingViolation && error != os::kErrorAccessDenied) ||
            i + 1 == kTries)
            return false;
        os::Sleeps().Sleep(kPauseMs);
    }
}

}  // namespace

StoreError DocumentOfStored(std::string_view bytes, ConfigDocument& out) {
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    if (text.empty())
        return StoreError::NotAConfig;
    const std::string plaintext = DecipherFromText(text);
    if (!HasRootMarker(plaintext))
        return StoreError::NotAConfig;
    out = ParseConfigDocument(plaintext);
    return StoreError::None;
}

std::string StoredOfDocument(const ConfigDocument& doc) {
    return EncipherToText(BuildConfigDocument(doc));
}

StoreError ReadStoredConfig(const std::u16string& path, std::string& bytes) {
    return ReadAll(path, bytes);
}

StoreError LoadConfig(const std::u16string& path, ConfigDocument& out) {
    std::string bytes;
    const StoreError read = ReadAll(path, bytes);
    return read != StoreError::None ? read : DocumentOfStored(bytes, out);
}

StoreError SaveConfig(const std::u16string& path, const ConfigDocument& doc) {
    const std::u16string temp = path + u".new";
    if (WriteInANewSecond(temp, path, StoredOfDocument(doc)) && MoveOver(temp, path))
        return StoreError::None;
    os::Files().RemoveFile(temp);
    return StoreError::WriteFailed;
}

std::string Describe(StoreError error) {
    switch (error) {
        case StoreError::None:
            return "no error";
        case StoreError::Missing:
            return "the file does not exist";
        case StoreError::Unreadable:
            return "the file cannot be read";
        case StoreError::NotAConfig:
            return "the file does not decipher to a document beginning with <KytGuard>";
        case StoreError::WriteFailed:
            return "the file cannot be written";
    }
    return "unknown error";
}

}  // namespace kyt::admin
