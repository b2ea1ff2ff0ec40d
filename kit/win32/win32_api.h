// <windows.h> for the kit's Windows platform. Its PostMessage, SendMessage and DrawText
// macros would rename the kit's own members, so they go before any kit header is read.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h builds on windows.h: drops of files.
#include <shellapi.h>

#undef PostMessage
#undef SendMessage
#undef DrawText

#include <string>
#include <string_view>

namespace kyt::kit::win32 {

// The kit's texts are UTF-16 like wchar_t on Windows.
inline const wchar_t* Wide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}
inline const wchar_t* Wide(std::u16string_view text) {
    return reinterpret_cast<const wchar_t*>(text.data());
}

inline HWND HandleOf(uintptr_t id) {
    return reinterpret_cast<HWND>(id);
}

}  // namespace kyt::kit::win32
