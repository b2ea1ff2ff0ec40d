// Windows paths of tasks as the service converts them: an upper-case drive letter,
// backslashes, no "." or ".." pieces, no trailing separator except on a volume root.
#pragma once

#include <string>
#include <string_view>

namespace kyt::admin {

// "c:/web/./a/../b/" -> "C:\web\b" (UTF-8 in and out). False with a reason when the
// path is not a drive-letter path or holds a character a Windows name cannot hold
// (these would also break the untagged document: no escaping exists).
bool NormaliseTaskPath(std::string_view path, std::string& out, std::string& reason);

enum class PathHazard { None, WholeVolume, WindowsFolder, ProductFolder };

// Whether denying reads or execution under the normalised `path` would stop Windows or
// the product itself: a volume root, the Windows folder or a folder in it, or the
// product's folder (the one that holds config.db). `productFolder` is its full path
// ("C:\Program Files\KytGuard": the path in it or holding it), or only its name
// ("KytGuard": a folder of that name or one inside it).
PathHazard HazardOf(const std::string& path, const std::string& productFolder);

}  // namespace kyt::admin
