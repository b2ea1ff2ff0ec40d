// Windows debugger output.
#include <windows.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

class Win32DebugOutput final : public DebugOutput {
  public:
    void WriteAnsi(std::string_view text) override {
        // The view need not end in a zero, hence the copy. Text after an embedded zero is not
        // shown.
        OutputDebugStringA(std::string(text).c_str());
    }
    void WriteWide(std::u16string_view text) override {
        // The temporary string lives to the end of the statement, and so through the call.
        OutputDebugStringW(win32::Wide(std::u16string(text)));
    }
};

}  // namespace

template <>
DebugOutput& DefaultArea<DebugOutput>() {
    static Win32DebugOutput output;
    return output;
}

}  // namespace kyt::os
