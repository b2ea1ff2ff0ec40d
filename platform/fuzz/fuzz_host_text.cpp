// Fuzzes the host seam's parsers of outside text: UTF-8, debugger-channel records,
// profile-file lines, wildcards and Windows path mapping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/debug/debug_channel.h"
#include "platform/host/files/profile_format.h"
#include "platform/host/files/wildcard.h"
#include "platform/host/machine/machine.h"
#include "platform/utf8.h"

namespace {

using namespace kyt::os;

// Arbitrary input need not be valid UTF-8, so the bytes may not come back unchanged. The
// comparison is therefore made between the two UTF-16 forms, not between the input and its
// re-encoding.
void Utf8RoundTrip(const std::string& input) {
    std::u16string wide = Utf8ToUtf16(input);
    std::string again = Utf16ToUtf8(wide);
    if (Utf8ToUtf16(again) != wide) {
        std::abort();  // decoding what we encoded must be lossless
    }
}

// Input that does not parse is simply passed over. Once a record has been accepted, formatting it
// and parsing it again must succeed and give the same text.
void Record(const std::string& input) {
    host::DebugRecord record;
    if (host::ParseDebugRecord(input, record)) {
        host::DebugRecord back;
        if (!host::ParseDebugRecord(host::FormatDebugRecord(record), back) ||
            back.text != record.text) {
            std::abort();
        }
    }
}

void Profile(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::size_t pos = 0;
    // With <= an empty text still gives one empty line, and "a\n" gives "a" and "". After the last
    // line pos is size + 1, which ends the loop.
    while (pos <= text.size()) {
        std::size_t end = text.find(u'\n', pos);
        end = end == std::u16string::npos ? text.size() : end;
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    host::FindProfileValue(lines, u"kyt", u"SYSOK");
    host::ProfileEdit edit = host::PlanProfileWrite(lines, u"kyt", u"SYSOK");
    // An index equal to lines.size() is allowed, being the place just after the last line.
    if (edit.index > lines.size()) {
        std::abort();
    }
    // Half the text serves as one argument and half as the other, so both vary with the input. The
    // result is not checked.
    host::MatchesWildcard(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
}

void Path(const std::u16string& path) {
    // Built once, on the first input, and shared by all later ones. The root has to be set before
    // CurrentMachine is asked for.
    static std::shared_ptr<const host::Machine> machine = [] {
        host::UseMachineRoot("/nonexistent-kyt-fuzz-root");
        return host::CurrentMachine();
    }();
    std::string mapped;
    if (machine->MapPath(path, mapped, true) != kErrorSuccess) {
        return;
    }
    const std::string& c = machine->FindDrive('C')->directory;
    const std::string drives = c.substr(0, c.size() - 1);  // ".../drives/"
    // The prefix stops before the drive's own letter, so a path on another drive passes too. The
    // last test catches a final "..", which has no slash after it for the find to match.
    if (mapped.compare(0, drives.size(), drives) != 0 || mapped.find("/../") != std::string::npos ||
        (mapped.size() >= 3 && mapped.compare(mapped.size() - 3, 3, "/..") == 0)) {
        std::abort();  // a path left its drive
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    Utf8RoundTrip(input);
    Record(input);
    std::u16string wide = Utf8ToUtf16(input);
    Profile(wide);
    Path(wide);
    return 0;
}
