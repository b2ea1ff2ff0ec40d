// The driver's reply cut into records, and a record into its six fields. The texts are
// code page 936, whose double-byte characters may end in any ASCII byte from 40: the
// second byte of 弢 (8F 7C) is no "|" and that of 亄 (81 7B) begins no "{#}". Empty
// pieces are dropped, as SplitAnsi drops them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kyt {

// Pieces between the "{#}" that start a character.
std::vector<std::string> SplitRecords(std::string_view reply);

// The fields between the "|" that start a character. A kernel's short process name may
// end in half a character, which would take the "|" behind it for its second byte: when
// that split gives no six fields, the split at every byte "|" is taken if it gives six.
std::vector<std::string> SplitRecordFields(std::string_view record);

}  // namespace kyt
