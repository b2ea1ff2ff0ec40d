// The registry file: a line-oriented text that a person can read, guarded by a checksum.
//
//   KytHostRegistry 1
//   generation <decimal>           bumped by every commit
//   nextid <decimal>               the id the next new key receives
//   key <id> <path>                path: root name and key names joined by '\'
//   value <type> <hex|-> <name>    a value of the key line above it; '-' for no data
//   ...
//   end <16 hex digits>            FNV-1a 64 of every byte before this line
//
// Every line ends with LF. Keys come parent before child, the four roots first with ids 1 to
// 4. A path or value name is the rest of its line; a UTF-16 code unit outside printable ASCII
// (0x20 to 0x7E), and '%' itself, is written as '%' and four upper-case hex digits, so
// "KytGuard Instance" stays as it is and "Kyt软件" becomes "Kyt%8F6F%4EF6". Value data is the
// stored bytes in lower-case hex. Any deviation, a short file or a wrong checksum makes the
// whole file damaged: nothing of it is used.
#pragma once

#include <string>
#include <string_view>

#include "platform/host/registry/tree.h"

namespace kyt::hostreg {

std::string SerializeTree(const Tree& tree);

// False for a damaged text; `error` then says which line and why.
bool ParseTree(std::string_view text, Tree& out, std::string& error);

// `body` (whole lines) followed by the "end" line that seals it.
std::string SealBody(std::string_view body);

}  // namespace kyt::hostreg
