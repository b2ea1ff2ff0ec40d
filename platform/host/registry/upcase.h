// Case folding of registry names: ordinal comparison of upper-cased UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

namespace kyt::hostreg {

// The simple upper-case mapping of one code unit (Latin, Greek, Cyrillic, Armenian, Roman
// numerals, circled and fullwidth Latin letters; other units map to themselves). The table is
// fixed in this source, never taken from the host's locale, so names that are distinct in a
// stored file stay distinct on every host.
char16_t UpcaseUnit(char16_t c);

std::u16string Upcase(std::u16string_view name);

bool NamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace kyt::hostreg
