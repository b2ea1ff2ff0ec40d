// Text steps of cmd.exe's line reading: percent expansion and splitting into words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::host {

// %0 -> arg0, %1..%9 and %* -> nothing, %% -> %, %NAME% -> nothing (the runner has no
// variables); a lone % is dropped, as in a batch file.
std::u16string ExpandPercents(const std::u16string& line, const std::u16string& arg0);

bool IsDelimiter(char16_t c);
// The next word from pos on; double quotes group blanks and stay in the word.
std::u16string NextWord(const std::u16string& text, size_t& pos);
std::u16string Unquote(const std::u16string& word);
// ASCII letters folded to lower case; cmd compares names that way.
std::u16string Lower(std::u16string text);
std::u16string TrimBlanks(const std::u16string& text);

std::vector<std::string> SplitLines(std::string_view script);

}  // namespace kyt::host
