// Host debugger output: records on the machine's channel file.
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/host/debug_channel.h"
#include "platform/host/machine.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

std::string ReadProgramName() {
    char path[PATH_MAX];
    // One byte less than the buffer is asked for; readlink adds no terminator, so n alone gives
    // the length.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return "unknown";
    }
    std::string full(path, static_cast<std::size_t>(n));
    return full.substr(full.find_last_of('/') + 1);
}

std::string RecordTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm t{};
    localtime_r(&now.tv_sec, &t);
    char text[64];
    // The division cuts to whole milliseconds: 123999999 ns prints as .123, and the result stays
    // below 1000.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, now.tv_nsec / 1000000);
    return text;
}

const std::string& ProgramName() {
    // Read for the first record only; C++ runs this initialisation once even when threads race to
    // it.
    static const std::string name = ReadProgramName();
    return name;
}

// The common end of both calls: stamps the text with time, pid and program. The append's result is
// dropped, so an unwritable channel does not fail the call.
void Append(bool wide, std::string utf8) {
    host::DebugRecord record;
    record.time = RecordTime();
    record.pid = static_cast<long>(::getpid());
    record.program = ProgramName();
    record.wide = wide;
    record.text = std::move(utf8);
    host::AppendDebugRecord(host::CurrentMachine()->DebugChannelPath(), record);
}

class HostDebugOutput final : public DebugOutput {
  public:
    void WriteAnsi(std::string_view text) override {
        // OutputDebugStringA stops at the first zero byte.
        text = text.substr(0, text.find('\0'));
        // The real codec, not a test's fake: the channel shows what Windows would.
        TextCodec& codec = DefaultArea<TextCodec>();
        std::u16string wide;
        // Goes through UTF-16 because the bytes are in the machine's code page while the record
        // holds UTF-8.
        codec.ToWide(codec.AnsiCodePage(), text, wide);
        Append(false, Utf16ToUtf8(wide));
    }

    void WriteWide(std::u16string_view text) override {
        // With no zero unit in the text, find gives npos and substr keeps all of it.
        Append(true, Utf16ToUtf8(text.substr(0, text.find(u'\0'))));
    }
};

}  // namespace

// Makes HostDebugOutput the DebugOutput that DefaultArea returns; one object, built on first use,
// serves every caller.
template <>
DebugOutput& DefaultArea<DebugOutput>() {
    static HostDebugOutput output;
    return output;
}

}  // namespace kyt::os
