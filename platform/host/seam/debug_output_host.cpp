// Host debugger output: records on the machine's channel file.
#include <unistd.h>

#include "platform/debug_output.h"
#include "platform/host/debug/debug_channel.h"
#include "platform/host/debug/record_stamp.h"
#include "platform/host/machine/machine.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace {

void Append(bool wide, std::string utf8) {
    host::DebugRecord record;
    record.time = host::RecordTimeText();
    record.pid = static_cast<long>(::getpid());
    record.program = host::RunningProgramName();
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
        codec.ToWide(codec.AnsiCodePage(), text, wide);
        Append(false, Utf16ToUtf8(wide));
    }

    void WriteWide(std::u16string_view text) override {
        Append(true, Utf16ToUtf8(text.substr(0, text.find(u'\0'))));
    }
};

}  // namespace

template <>
DebugOutput& DefaultArea<DebugOutput>() {
    static HostDebugOutput output;
    return output;
}

}  // namespace kyt::os
