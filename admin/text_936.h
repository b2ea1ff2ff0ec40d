// The administration texts are UTF-8; config.db and the logs hold code page 936.
#pragma once

#include <string>
#include <string_view>

namespace kyt::admin {

// Code page 936 bytes shown as UTF-8.
std::string Utf8From936(std::string_view ansi);

// UTF-8 to code page 936; false when the text is not valid UTF-8 or holds a character
// that code page 936 cannot represent (it would be stored as "?").
bool Utf8To936(std::string_view utf8, std::string& ansi);

// Whether the last character of a code page 936 text is "\". A byte 5C may also be the
// second byte of a double-byte character (嘰 is 87 5C), which is no separator.
bool EndsInSeparator936(std::string_view ansi);

}  // namespace kyt::admin
