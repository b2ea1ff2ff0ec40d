// Text and time helpers: conversions between wide and 8-bit text, splitting,
// cutting, random digits and local time stamps. Every function returns a new
// value and leaves its inputs alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kyt {

// Both take the text up to its first zero character.
// Always code page 936, whatever the system's ANSI code page; a character 936
// cannot represent becomes "?".
std::string WideToAnsi(std::u16string_view text);
// From the system's ANSI code page (936 on the host machine).
std::u16string AnsiToWide(std::string_view text);
// Invalid UTF-8 and unpaired surrogates become U+FFFD, as Windows converts them.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// Whether a code page 936 byte starts a double-byte character (81..FE); the byte after
// it, 40..FE, may then be "\", "|" or another ASCII byte that is no character of its own.
inline bool IsLeadByte936(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x81 && byte <= 0xFE;
}

// Pieces between occurrences of `separator`, in order; empty pieces never occur.
// An empty separator does not split: the whole text is the only piece.
std::vector<std::u16string> SplitWide(std::u16string_view text, std::u16string_view separator);
// As SplitWide; a non-zero `maxPieces` stops the walk once that many pieces are
// found and drops the rest of the text.
std::vector<std::string> SplitAnsi(std::string_view text, std::string_view separator,
                                   std::size_t maxPieces = 0);

// The text between the first `start` and the next `end` after it; empty when
// either is missing, empty, or nothing lies between them.
std::string TextBetween(std::string_view text, std::string_view start, std::string_view end);
std::u16string TextBetweenWide(std::u16string_view text, std::u16string_view start,
                               std::u16string_view end);

// Equal texts when ASCII letters are compared without their case, as Windows compares
// image and file names (other characters compare exactly).
bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b);

// `count` decimal digits from a generator seeded with the tick count on every
// call: two calls within one millisecond give the same digits.
std::string RandomDigits(std::size_t count);

// Local time as "2024-05-01 13:07:09".
std::string TimeStampText();
// Local date as "2024-05-01" (the name of a day's log file).
std::string DateText();

}  // namespace kyt
