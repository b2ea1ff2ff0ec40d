// What Windows' code page 936 maps beyond the GBK table of iconv's "CP936": the single
// byte 0xFF (U+F8F5) and the three user-defined areas AAA1-AFFE, F8A1-FEFE and
// A140-A7A0 (U+E000-U+E765, in that order). 0x80 (the euro sign) iconv knows itself.
#pragma once

#include <cstddef>
#include <string>

namespace kyt::host {

// The character of the sequence at `at` and the bytes it takes (1 or 2); 0 bytes when
// the sequence is none of these.
char16_t WindowsOnly936ToWide(const unsigned char* at, std::size_t left, std::size_t& used);
// The bytes of `c` when it is one of these characters, else empty.
std::string WindowsOnly936FromWide(char16_t c);

}  // namespace kyt::host
