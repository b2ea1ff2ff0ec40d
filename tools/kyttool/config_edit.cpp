/*
 * Loads a config.db into a document and writes a changed document back for the editing commands. A
 * save enciphers the document in memory, writes it to a temporary file next to the target and
 * renames that over the target. Before the rename it may wait and write again, so that the new
 * file's modification time falls in a different second. When the write or the rename fails, the
 * temporary file is removed.
 */
#include "tools/kyttool/config_edit.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <system_error>
#include <thread>

#include "admin/config_store.h"
#include "common/config/config_reader.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {

bool LoadDocument(const std::string& path, Io& io, ConfigDocument& document) {
    std::string plaintext;
    // Exactly one argument is passed, so the usage branch of LoadPlaintext cannot be reached and
    // its text can stay empty.
    if (!LoadPlaintext(Args{path}, "", io, plaintext))
        return false;
    document = ParseConfigDocument(plaintext);
    return true;
}

namespace {

namespace fs = std::filesystem;

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Buffered bytes may fail only when they reach the disk, so the flush has to come before the
    // stream state is tested.
    out.flush();
    return static_cast<bool>(out);
}

// As the console's save: the service sees a new config.db only by its modification time,
// to the second, so the file is never replaced by one written in its own second.
bool WriteInANewSecond(const fs::path& temp, const fs::path& target, const std::string& bytes) {
    if (!WriteFile(temp, bytes))
        return false;
    std::error_code unwritten;
    std::error_code missing;
    const fs::file_time_type written = fs::last_write_time(temp, unwritten);
    const fs::file_time_type replaced = fs::last_write_time(target, missing);
    const auto second = std::chrono::floor<std::chrono::seconds>(written);
    // With no target to replace, or with times already in different seconds, the first write is
    // good as it stands.
    if (unwritten || missing || second != std::chrono::floor<std::chrono::seconds>(replaced))
        return true;
    // Sleeps for the rest of the current second and 10 ms more. A file written at 5.300 s waits
    // 710 ms, so the second write lands at about 6.010 s.
    std::this_thread::sleep_until(std::chrono::steady_clock::now() +
                                  (second + std::chrono::seconds(1) - written) +
                                  std::chrono::milliseconds(10));
    return WriteFile(temp, bytes);
}

}  // namespace

bool SaveDocument(const std::string& path, const ConfigDocument& document, Io& io) {
    const fs::path target = fs::u8path(path);
    fs::path temp = target;
    // += adds to the file name without a separator, so the temporary file stays in the target's
    // folder and the rename need not cross volumes.
    temp += ".kyttool-new";
    if (!WriteInANewSecond(temp, target, admin::StoredOfDocument(document))) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        Fail(io, "cannot write " + temp.u8string());
        return false;
    }
    std::error_code error;
    fs::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        Fail(io, "cannot replace " + path + ": " + error.message());
        return false;
    }
    return true;
}

bool ParseTaskNumber(const std::string& text, size_t count, size_t& number) {
    // Six digits at most keep stoul from overflowing, and the digit test keeps it from throwing or
    // taking a sign. "007" is read as 7.
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stoul(text);
    return number >= 1 && number <= count;
}

}  // namespace kyt::tool
