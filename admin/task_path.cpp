/*
 * Rewrites drive-letter paths into one spelling and tells which of them touch a whole volume, the
 * Windows folder or the product's folder. NormaliseTaskPath checks the "X:" start, lets
 * SplitPieces resolve the rest into names and joins these with backslashes. HazardOf expects a
 * path already in that form. Related puts a full product path through the same normalising before
 * Within compares the two.
 */
#include "admin/task_path.h"

#include <cctype>
#include <vector>

namespace kyt::admin {
namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The cast keeps UTF-8 bytes of 0x80 and above from turning negative and passing for control
// characters. ':' can be refused because callers cut off the drive's own colon first.
bool BadCharacter(char c) {
    return static_cast<unsigned char>(c) < 0x20 ||
           std::string_view("<>|\"*?:").find(c) != std::string_view::npos;
}

// The pieces after "X:", with "." dropped and ".." taking its parent away.
bool SplitPieces(std::string_view rest, std::vector<std::string>& pieces, std::string& reason) {
    std::string piece;
    // Runs one step past the end, so the last piece is closed without a trailing separator. For
    // "/web/./a/../b" the pieces grow to web, a, then lose a and end as web, b.
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') {
            if (BadCharacter(rest[i])) {
                reason = std::string("a path cannot hold '") + rest[i] + "'";
                return false;
            }
            piece.push_back(rest[i]);
            continue;
        }
        if (piece == "..") {
            if (pieces.empty()) {
                reason = "'..' goes above the volume root";
                return false;
            }
            pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        piece.clear();
    }
    return true;
}

// `inner` is `outer` or lies in it (ASCII letter case ignored, as Windows does).
bool Within(const std::string& inner, const std::string& outer) {
    const std::string a = Lower(inner);
    const std::string b = Lower(outer);
    // The character after the prefix must be a separator: "C:\web2" begins with "C:\web" but does
    // not lie in it. An outer path such as "C:\" brings its own separator.
    return a.compare(0, b.size(), b) == 0 &&
           (a.size() == b.size() || b.back() == '\\' || a[b.size()] == '\\');
}

// The task's tree holds the product's folder, or the folder holds the task's path.
bool Related(const std::string& path, const std::string& productFolder) {
    std::string product;
    std::string reason;
    if (!NormaliseTaskPath(productFolder, product, reason))
        return false;
    return Within(path, product) || Within(product, path);
}

}  // namespace

bool NormaliseTaskPath(std::string_view path, std::string& out, std::string& reason) {
    // "C:" alone is accepted and becomes "C:\". "C:web" is refused, as Windows takes it relative
    // to the drive's current folder.
    if (path.size() < 2 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' ||
        (path.size() > 2 && path[2] != '\\' && path[2] != '/')) {
        reason = "'" + std::string(path) + "' is not a drive-letter path like C:\\wwwroot";
        return false;
    }
    std::vector<std::string> pieces;
    if (!SplitPieces(path.substr(2), pieces, reason))
        return false;
    out.assign(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    out += ":";
    for (const std::string& p : pieces)
        out += "\\" + p;
    if (pieces.empty())
        out += "\\";
    return true;
}

PathHazard HazardOf(const std::string& path, const std::string& productFolder) {
    if (path.size() <= 3)
        return PathHazard::WholeVolume;  // "C:\"
    std::vector<std::string> pieces;
    std::string reason;
    SplitPieces(std::string_view(path).substr(2), pieces, reason);
    if (pieces.empty())
        return PathHazard::WholeVolume;
    if (Lower(pieces.front()) == "windows")
        return PathHazard::WindowsFolder;
    // A colon marks a full path, compared in both directions; without one, the name may match a
    // piece at any depth, as in "D:\apps\KytGuard\logs".
    if (productFolder.find(':') != std::string::npos)
        return Related(path, productFolder) ? PathHazard::ProductFolder : PathHazard::None;
    const std::string product = Lower(productFolder);
    for (const std::string& p : pieces) {
        if (!product.empty() && Lower(p) == product)
            return PathHazard::ProductFolder;
    }
    return PathHazard::None;
}

}  // namespace kyt::admin
