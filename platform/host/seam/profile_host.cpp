// Host profile files: the Windows rules of profile_format.h on ANSI files with CR LF.
#include <fcntl.h>

#include <cstdio>
#include <memory>

#include "platform/host/base/file_lock.h"
#include "platform/host/files/profile_format.h"
#include "platform/host/files/replace_file.h"
#include "platform/host/machine/machine.h"
#include "platform/profile.h"
#include "platform/text_codec.h"

namespace kyt::os {
namespace host {
namespace {

// A line as stored (bytes with their terminator) and as read (UTF-16, no terminator).
struct StoredLine {
    // Kept exactly as read, so WriteLines puts untouched lines back byte for byte, even where
    // decoding to UTF-16 could not be reversed.
    std::string bytes;
    // Used for matching sections and keys only; it is never written out.
    std::u16string text;
};

// A file that cannot be opened gives an empty string, so a missing profile reads just like an
// empty one.
std::string ReadAll(const std::string& hostPath) {
    std::string all;
    // unique_ptr skips its deleter for a null pointer, so fclose is not called after a failed
    // fopen.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(hostPath.c_str(), "rb"),
                                                       std::fclose);
    char chunk[4096];
    std::size_t n;
    while (in && (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) {
        all.append(chunk, n);
    }
    return all;
}

// Splits after each LF. For example, "a=1\r\nb=2" gives the bytes "a=1\r\n" and "b=2" with the
// texts "a=1" and "b=2"; an empty file gives no lines.
std::vector<StoredLine> ReadLines(const std::string& hostPath) {
    std::string all = ReadAll(hostPath);
    std::vector<StoredLine> lines;
    TextCodec& codec = DefaultArea<TextCodec>();
    const std::uint32_t codePage = codec.AnsiCodePage();
    std::size_t pos = 0;
    while (pos < all.size()) {
        std::size_t end = all.find('\n', pos);
        // The terminator belongs to the line and end is past pos, so the loop moves on and no
        // stored line has empty bytes, which Apply relies on when it calls back().
        end = end == std::string::npos ? all.size() : end + 1;
        StoredLine line{all.substr(pos, end - pos), {}};
        std::string_view body = line.bytes;
        // Strips a whole run of CR and LF, so lines ended by a bare LF match as well.
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
            body.remove_suffix(1);
        }
        codec.ToWide(codePage, body, line.text);
        lines.push_back(std::move(line));
        pos = end;
    }
    return lines;
}

// Keeps the order and count of the lines, so an index planned on these texts is valid for the
// stored lines too.
std::vector<std::u16string> Texts(const std::vector<StoredLine>& lines) {
    std::vector<std::u16string> texts;
    texts.reserve(lines.size());
    for (const StoredLine& line : lines) {
        texts.push_back(line.text);
    }
    return texts;
}

std::string Ansi(std::u16string_view text) {
    TextCodec& codec = DefaultArea<TextCodec>();
    std::string bytes;
    codec.FromWide(codec.AnsiCodePage(), text, bytes);
    return bytes;
}

// The folder of a profile file, whose exclusive lock is held from the read to the
// replacement, so that writers in any thread or process never lose each other's keys.
int OpenFolderOf(const std::string& hostPath) {
    // "/a/b.ini" gives "/a", "/b.ini" gives "/" and "b.ini" gives ".".
    std::string::size_type slash = hostPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : hostPath.substr(0, slash);
    // The folder can be opened even when the profile itself does not exist yet, so the first write
    // is locked like later ones.
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool WriteLines(const std::string& hostPath, const std::vector<StoredLine>& lines) {
    std::string all;
    for (const StoredLine& line : lines) {
        all += line.bytes;
    }
    return ReplaceFile(hostPath, all) == kErrorSuccess;
}

// Carries out the plan in memory: replace one line, insert one line, or append a new section. The
// plan is made from the texts before any change, so its index must be used before lines are added
// or removed.
void Apply(std::vector<StoredLine>& lines, std::u16string_view section, std::u16string_view key,
           std::u16string_view value) {
    std::u16string entry = std::u16string(key) + u"=" + std::u16string(value);
    ProfileEdit edit = PlanProfileWrite(Texts(lines), section, key);
    if (edit.kind == ProfileEdit::kReplace) {
        // The new line ends in CR LF whatever ended the old one.
        lines[edit.index] = {Ansi(entry) + "\r\n", entry};
        return;
    }
    // A last line without its line end gets one before anything follows it.
    std::size_t before = edit.kind == ProfileEdit::kInsert ? edit.index : lines.size();
    // Without this, inserting y=2 at index 2 after a final "x=1" would give "x=1y=2" on one line.
    // The test for zero covers an empty file and an insert at the very top.
    if (before > 0 && lines[before - 1].bytes.back() != '\n') {
        lines[before - 1].bytes += "\r\n";
    }
    if (edit.kind == ProfileEdit::kInsert) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(edit.index),
                     StoredLine{Ansi(entry) + "\r\n", entry});
        return;
    }
    // No existing section fits, so the header and its first entry go to the end of the file, in
    // that order.
    std::u16string header = u"[" + std::u16string(section) + u"]";
    lines.push_back({Ansi(header) + "\r\n", header});
    lines.push_back({Ansi(entry) + "\r\n", entry});
}

class HostProfileFiles final : public ProfileFiles {
  public:
    // An unmappable path, a missing file, a missing section and a missing key all end in the
    // trimmed fallback. No lock is taken for reading.
    std::u16string GetString(std::u16string_view section, std::u16string_view key,
                             std::u16string_view fallback, const std::u16string& file) override {
        std::string hostPath;
        if (CurrentMachine()->MapPath(file, hostPath) != kErrorSuccess) {
            return TrimDefault(fallback);
        }
        auto value = FindProfileValue(Texts(ReadLines(hostPath)), section, key);
        return value ? *value : TrimDefault(fallback);
    }

    bool WriteString(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value, const std::u16string& file) override {
        std::string hostPath;
        // Refused before the lock is taken, so these calls leave the file untouched.
        if (section.empty() || key.empty() ||
            CurrentMachine()->MapPath(file, hostPath) != kErrorSuccess) {
            return false;
        }
        // Lives until the function returns, so it is released only after WriteLines has finished.
        kyt::host::ExclusiveFileLock lock(OpenFolderOf(hostPath));
        if (!lock.held()) {
            return false;
        }
        std::vector<StoredLine> lines = ReadLines(hostPath);
        Apply(lines, section, key, value);
        return WriteLines(hostPath, lines);
    }
};

}  // namespace
}  // namespace host

template <>
ProfileFiles& DefaultArea<ProfileFiles>() {
    static host::HostProfileFiles profiles;
    return profiles;
}

}  // namespace kyt::os
