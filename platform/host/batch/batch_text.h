// Text steps of cmd.exe's line reading: percent expansion and splitting into words.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::host {

// The batch's variables by their names in lower case (cmd ignores the case of names).
using BatchVariables = std::map<std::u16string, std::u16string>;

// %0 -> arg0, %1..%9 and %* -> nothing, %% -> %, %NAME% -> its value in `variables`
// (nothing when unset or without variables); a lone % is dropped, as in a batch file.
// `named`, when given, is set when the line refers to a variable.
std::u16string ExpandPercents(const std::u16string& line, const std::u16string& arg0,
                              const BatchVariables* variables = nullptr, bool* named = nullptr);

bool IsDelimiter(char16_t c);
// The next word from pos on; double quotes group blanks and stay in the word.
std::u16string NextWord(const std::u16string& text, size_t& pos);
std::u16string Unquote(const std::u16string& word);
// ASCII letters folded to lower case; cmd compares names that way.
std::u16string Lower(std::u16string text);
std::u16string TrimBlanks(const std::u16string& text);

std::vector<std::string> SplitLines(std::string_view script);

// A whole decimal number with an optional sign, as set /a and if's comparisons read one.
bool ParseNumber(const std::u16string& text, long& value);

}  // namespace kyt::host
