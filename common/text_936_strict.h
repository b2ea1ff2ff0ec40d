// Code page 936 bytes as UTF-16 for the texts that other systems read (the event log, the
// JSON log): each character as code page 936 maps it, and U+FFFD for every byte, or
// lead/trail pair, that has no character. The seam's conversion gives '?' there, which
// would make such a byte look like a real question mark.
#pragma once

#include <string>
#include <string_view>

namespace kyt {

// A lead byte not followed by a trail byte is one U+FFFD; the byte after it is read
// afresh. The whole text is converted, zero bytes included.
std::u16string Decode936Strict(std::string_view bytes);

}  // namespace kyt
