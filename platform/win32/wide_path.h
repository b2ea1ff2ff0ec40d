// UTF-16 text as the wchar_t pointer the Windows API takes (wchar_t is 16 bits there).
#pragma once

#include <string>

namespace kyt::os::win32 {

inline const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace kyt::os::win32
