// kytpecheck: fills in and checks the PE checksum and the shape of the driver files.
//   kytpecheck checksum FILE              stores the checksum
//   kytpecheck check FILE i686|x86_64     checks the driver file and lists its imports
#include <cstdio>
#include <string>

#include "tools/pecheck/driver_check.h"
#include "tools/pecheck/pe_checksum.h"

namespace {

using kyt::pecheck::Bytes;

constexpr const char* kUsage =
    "usage: kytpecheck checksum FILE\n"
    "       kytpecheck check FILE i686|x86_64\n";

// Driver files are well under a megabyte; anything past this is not one.
constexpr long kMaxFileBytes = 64L << 20;

// Finds the size by seeking to the end, then reads the whole file in one call and treats a short
// read as failure. An empty file loads successfully and is left for the parser to refuse. After a
// failure `file` may be partly filled, so callers must not use it.
bool Load(const std::string& path, Bytes& file) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return false;
    // Stays -1 when the seek fails, and ftell reports its own failure as -1 too, so the one `size
    // >= 0` test covers both.
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0)
        size = std::ftell(in);
    bool ok = size >= 0 && size <= kMaxFileBytes && std::fseek(in, 0, SEEK_SET) == 0;
    if (ok) {
        file.resize(static_cast<std::size_t>(size));
        ok = std::fread(file.data(), 1, file.size(), in) == file.size();
    }
    std::fclose(in);
    return ok;
}

bool Store(const std::string& path, const Bytes& file) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose stands first so that the stream is closed even after a short write. It also flushes
    // buffered data, so a write error may show up only here.
    return std::fclose(out) == 0 && written;
}

// Returns the exit status for a bad file, so a caller can report and return in one statement.
int Fail(const std::string& path, const std::string& reason) {
    std::fprintf(stderr, "kytpecheck: %s: %s\n", path.c_str(), reason.c_str());
    return 1;
}

int Checksum(const std::string& path) {
    Bytes file;
    if (!Load(path, file))
        return Fail(path, "cannot be read");
    // A file that does not parse leaves here, before Store opens it for writing and empties it.
    const std::string problem = kyt::pecheck::WriteChecksum(file);
    if (!problem.empty())
        return Fail(path, problem);
    return Store(path, file) ? 0 : Fail(path, "cannot be written");
}

int Check(const std::string& path, kyt::pecheck::Width width) {
    Bytes file;
    if (!Load(path, file))
        return Fail(path, "cannot be read");
    const kyt::pecheck::DriverReport report = kyt::pecheck::CheckDriver(file, width);
    // Imports go to stdout before the verdict, so a file with problems has them listed too; the
    // problems go to stderr.
    for (const auto& module : report.imports) {
        for (const auto& name : module.names)
            std::printf("%s: imports %s!%s\n", path.c_str(), module.module.c_str(), name.c_str());
    }
    for (const auto& problem : report.problems)
        Fail(path, problem);
    if (!report.problems.empty())
        return 1;
    std::printf("%s: driver image checked\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "checksum" && argc == 3)
        return Checksum(argv[2]);
    // Stays empty unless argc is 4, so a match on the width below also proves that argv[2] exists.
    const std::string width = argc == 4 ? argv[3] : "";
    if (command == "check" && (width == "i686" || width == "x86_64"))
        return Check(argv[2],
                     width == "i686" ? kyt::pecheck::Width::I686 : kyt::pecheck::Width::X86_64);
    std::fputs(kUsage, stderr);
    return 2;
}
