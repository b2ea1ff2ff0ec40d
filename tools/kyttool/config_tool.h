// Shared pieces of the config.db commands (decipher, encipher, image, show).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "admin/text_936.h"
#include "tools/kyttool/commands.h"

namespace kyt::tool {

// "kyttool: " + reason on one line of stderr; returns exit status 1.
int Fail(Io& io, const std::string& reason);

// Inputs past this are refused: a real config.db is a few megabytes at most, and reading
// /dev/zero or a disk image must end in an error, not an out-of-memory abort.
inline constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// All of `in` up to kMaxInputBytes; false when there is more.
bool ReadBounded(std::istream& in, std::string& bytes);

// The whole host file as bytes; false with a one-line reason when it is a folder, cannot
// be opened or read, or is larger than kMaxInputBytes.
bool ReadHostFile(const std::string& path, std::string& bytes, std::string& reason);

using admin::Utf8From936;
using admin::Utf8To936;

// The plaintext of the config.db named by the only argument, as the service reads it.
// On failure the reason is on stderr and the result is false.
bool LoadPlaintext(const Args& args, const char* usage, Io& io, std::string& plaintext);

// Raw bytes on stdout, also on Windows, where stdout would turn LF into CR LF.
void UseBinaryStdout();
// Raw bytes from stdin, also on Windows, where stdin would drop CR and stop at Ctrl-Z.
void UseBinaryStdin();

// Flushes stdout and gives the command's exit status: 0, or 1 with a one-line reason when
// the output could not be written (a full disk would otherwise pass as success).
int FinishOutput(Io& io);

}  // namespace kyt::tool
