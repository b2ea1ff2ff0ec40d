// Windows debugger output.
#include <windows.h>

#include <string>

#include "platform/debug_output.h"

namespace kyt::os {
namespace {

class Win32DebugOutput final : public DebugOutput {
  public:
    void WriteAnsi(std::string_view text) override {
        OutputDebugStringA(std::string(text).c_str());
    }
    void WriteWide(std::u16string_view text) override {
        std::u16string copy(text);
        OutputDebugStringW(reinterpret_cast<const wchar_t*>(copy.c_str()));
    }
};

}  // namespace

template <>
DebugOutput& DefaultArea<DebugOutput>() {
    static Win32DebugOutput output;
    return output;
}

}  // namespace kyt::os
