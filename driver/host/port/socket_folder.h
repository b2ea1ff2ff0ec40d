// The folder of a port's socket file: only its owner may reach the socket, and nobody
// else may swap the file for one of their own.
#pragma once

#include <string>

namespace kyt::hostport {

// Makes the socket's folder (and missing folders above it, mode 0755) and leaves it a
// real directory of this user with mode 0700; false with errno set otherwise.
bool PrepareSocketFolder(const std::string& socketPath);

}  // namespace kyt::hostport
