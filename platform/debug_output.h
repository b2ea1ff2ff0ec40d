// Seam area: the Windows debugger output (OutputDebugStringA / OutputDebugStringW).
#pragma once

#include <string_view>

#include "platform/seam.h"

namespace kyt::os {

class DebugOutput {
  public:
    virtual ~DebugOutput() = default;
    // One call, one debugger line; the text is handed over exactly as given.
    virtual void WriteAnsi(std::string_view text) = 0;
    virtual void WriteWide(std::u16string_view text) = 0;
};

template <>
DebugOutput& DefaultArea<DebugOutput>();

inline DebugOutput& Debugger() {
    return Seam<DebugOutput>::Get();
}

}  // namespace kyt::os
