// kyttool decipher FILE: the plaintext of a stored config.db, as UTF-8, on stdout.
// kyttool encipher: a UTF-8 plaintext on stdin, stored form on stdout.
#include <istream>
#include <ostream>

#include "common/config/stored_form.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {
int RunDecipher(const Args& args, Io& io) {
    std::string plaintext;
    if (!LoadPlaintext(args, "decipher FILE", io, plaintext))
        return args.size() == 1 ? 1 : 2;
    UseBinaryStdout();
    io.out << Utf8From936(plaintext);
    return FinishOutput(io);
}

// The stored form cannot carry a zero byte or a character outside code page 936: both
// would come back different, so they are refused rather than written.
int RunEncipher(const Args& args, Io& io) {
    if (!args.empty()) {
        io.err << "usage: kyttool encipher < PLAINTEXT > config.db\n";
        return 2;
    }
    UseBinaryStdin();
    std::string utf8;
    if (!ReadBounded(io.in, utf8))
        return Fail(io, "the plaintext is larger than 256 MiB, far more than any config.db");
    if (utf8.find('\0') != std::string::npos)
        return Fail(io, "the plaintext holds a zero byte");
    std::string ansi;
    if (!Utf8To936(utf8, ansi)) {
        return Fail(io, "the plaintext is not UTF-8 text that code page 936 can represent");
    }
    UseBinaryStdout();
    io.out << EncipherToText(ansi);
    return FinishOutput(io);
}

}  // namespace kyt::tool
