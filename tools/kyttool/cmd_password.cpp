// kyttool password CONFIG [--clear]: sets the console's password from the first line of
// standard input (stored as a salted hash, never printed), or removes it.
#include <istream>
#include <ostream>
#include <string>

#include "admin/password.h"
#include "common/config/config_document.h"
#include "common/text.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_edit.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage =
    "usage: kyttool password CONFIG [--clear]   (the new password is stdin's first line)\n";

int Bad(Io& io, const std::string& reason) {
    if (!reason.empty())
        io.err << "kyttool: " << reason << "\n";
    io.err << kUsage;
    return 2;
}

// An input with no line at all fails, while an empty line succeeds with an empty text that
// RunPassword then rejects. The carriage return of a CR LF ending is cut so that it does not
// become part of the password.
bool ReadPassword(std::istream& in, std::string& password) {
    if (!std::getline(in, password))
        return false;
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

}  // namespace

int RunPassword(const Args& args, Io& io) {
    const bool clear = args.size() == 2 && args[1] == "--clear";
    // args[0] is reached only when there are one or two words, as the size test comes first.
    if ((args.size() != 1 && !clear) || args[0].empty() || args[0].rfind("--", 0) == 0)
        return Bad(io, "");
    std::string password;
    if (!clear) {
        if (!ReadPassword(io.in, password) || password.empty())
            return Bad(io, "no password on standard input (use --clear to remove it)");
        // Text that is not valid UTF-8 shows itself by coming back different from the round trip.
        if (WideToUtf8(Utf8ToWide(password)) != password ||
            password.find('\0') != std::string::npos)
            return Bad(io, "the password is not UTF-8 text");
    }
    ConfigDocument document;
    if (!LoadDocument(args[0], io, document))
        return 1;
    // With --clear the password is still empty here, which asks for its removal.
    if (!admin::SetPassword(document, password))
        return Fail(io, "the system gave no random bytes for the salt");
    return SaveDocument(args[0], document, io) ? 0 : 1;
}

}  // namespace kyt::tool
