// Splits one scenario line into its command word and its argument words.
//
// A word is either bare (no spaces, taken literally) or a double-quoted text
// "..." that may hold spaces; there are no escapes, since Windows paths and
// process names cannot contain '"'. A word of the form key=value has its value
// quoted the same way: path="\Device\HarddiskVolume2\Program Files\a.txt".
// The key is the text before the first '=' of an unquoted word.
// Words are separated by spaces or tabs; a trailing CR (CRLF files) is ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt::tool::scenario {

struct Word {
    std::string key;    // empty for a positional word
    std::string value;  // the text after '=' (or the whole word), unquoted
    bool keyed = false;

    // The word as written, without quotes: key=value for a keyed word.
    std::string Text() const { return keyed ? key + "=" + value : value; }
};

struct Line {
    std::string command;
    std::vector<Word> words;
};

// True for blank lines and lines whose first non-blank character is '#'.
bool IsBlankOrComment(std::string_view text);

// Splits text; on failure returns false and says why in error.
bool SplitLine(std::string_view text, Line& line, std::string& error);

}  // namespace kyt::tool::scenario
