/*
 * Reads config.db files for the commands and gives them common ways to report errors and finish
 * output. LoadPlaintext is the main path: it reads the file through ReadHostFile and ReadBounded,
 * cuts it at the first NUL, deciphers it and checks for the root marker. The reading functions
 * hand a reason back to the caller, while LoadPlaintext prints it through Fail.
 */
#include "tools/kyttool/config_tool.h"

#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#endif

#include "common/config/config_reader.h"
#include "common/config/stored_form.h"

namespace kyt::tool {

int Fail(Io& io, const std::string& reason) {
    io.err << "kyttool: " << reason << "\n";
    return 1;
}

bool ReadBounded(std::istream& in, std::string& bytes) {
    bytes.clear();
    char chunk[65536];
    // The last read usually comes up short and fails, yet gcount still holds its bytes. For 70000
    // bytes the reads give 65536, then 4464, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        // Tested before the append, so bytes never grows past the limit; an input of exactly that
        // size is accepted.
        if (bytes.size() + got > kMaxInputBytes) {
            return false;
        }
        bytes.append(chunk, got);
    }
    return true;
}

bool ReadHostFile(const std::string& path, std::string& bytes, std::string& reason) {
    std::error_code ignored;
    // An error from this test is ignored, since a path that cannot be examined goes on to the open
    // below.
    if (std::filesystem::is_directory(std::filesystem::u8path(path), ignored)) {
        reason = path + " is a folder, not a config.db file";
        return false;
    }
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        reason = "cannot read " + path;
        return false;
    }
    if (!ReadBounded(in, bytes)) {
        reason = path + " is larger than 256 MiB, far more than any config.db";
        return false;
    }
    // Reaching the end of the file sets the fail state too, so only bad() tells a real read error
    // apart.
    if (in.bad()) {
        reason = "cannot read " + path;
        return false;
    }
    return true;
}

bool LoadPlaintext(const Args& args, const char* usage, Io& io, std::string& plaintext) {
    if (args.size() != 1) {
        io.err << "usage: kyttool " << usage << "\n";
        return false;
    }
    std::string bytes;
    std::string reason;
    if (!ReadHostFile(args[0], bytes, reason)) {
        Fail(io, reason);
        return false;
    }
    // Without a NUL, find returns npos and substr keeps the whole file.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    if (text.empty()) {
        Fail(io, args[0] + " is empty");
        return false;
    }
    plaintext = DecipherFromText(text);
    if (!HasRootMarker(plaintext)) {
        Fail(io, args[0] + " does not decipher to a document beginning with <KytGuard>");
        return false;
    }
    return true;
}

void UseBinaryStdout() {
#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

void UseBinaryStdin() {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
}

int FinishOutput(Io& io) {
    // Flushing first brings out write errors still hidden in the buffer, so good() can see them.
    io.out.flush();
    return io.out.good() ? 0 : Fail(io, "cannot write the output");
}

}  // namespace kyt::tool
