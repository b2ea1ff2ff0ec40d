// Where a task's texts end. The driver compares a task's path as a prefix and finds an
// exception text anywhere in a path, so a place without its closing "\" also covers every
// name that merely begins the same way: D:\wwwroot covers D:\wwwroot2\ and
// D:\wwwroot.old\, the exception D:\wwwroot\upload covers D:\wwwroot\upload.php.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/config_document.h"

namespace kyt::admin {

// A normalised folder path (UTF-8) with its closing "\" (a volume root has it already).
std::string FolderPlace(std::string normalised);

// Whether a stored exception text (code page 936) names a place by its drive letter, as
// the writers store exceptions. Other texts (a name such as "upload" or "\cache\", as
// older versions wrote them) are found anywhere in a path and are left as they are.
bool IsDrivePlace(std::string_view ansi);

// The texts of a stored task that cover namesakes: the path of a folder task, and the
// drive-letter exception places of a folder task, that lack the closing "\". A file
// task's texts cover nothing beyond its one file.
struct Namesakes {
    bool path = false;
    std::vector<std::size_t> exceptions;  // indexes of the SubPath pieces, from 0

    bool Any() const { return path || !exceptions.empty(); }
};
Namesakes NamesakesOf(const ConfigTask& task);

}  // namespace kyt::admin
