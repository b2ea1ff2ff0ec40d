// Test fake: keeps every debugger line, wide ones as "W:" and ANSI ones as "A:", both
// shown as UTF-8, plus the raw ANSI bytes.
#pragma once

#include <string>
#include <vector>

#include "common/text.h"
#include "platform/debug_output.h"

namespace kyt::test {

class RecordingDebugger : public os::DebugOutput {
  public:
    void WriteAnsi(std::string_view text) override {
        raw_ansi.emplace_back(text);
        lines.push_back("A:" + WideToUtf8(AnsiToWide(text)));
    }
    void WriteWide(std::u16string_view text) override { lines.push_back("W:" + WideToUtf8(text)); }

    std::vector<std::string> lines;
    std::vector<std::string> raw_ansi;
};

}  // namespace kyt::test
