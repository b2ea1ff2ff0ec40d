// Local stream sockets of the manager and the dispatchers.
#pragma once

#include <cstddef>
#include <string>

namespace kyt::hostscm {

// Binds and listens at `path` (an old socket file there is replaced); -1 on failure. A path
// longer than a socket address holds is reached through its folder's descriptor.
int ListenLocal(const std::string& path);
// -1 when nobody listens there.
int ConnectLocal(const std::string& path);

// Only the machine's own user, or the administrator (root), may talk to a dispatcher.
bool PeerAllowed(int fd);

// Whole-buffer transfers that give up at `timeoutMs`.
bool SendAll(int fd, const void* data, std::size_t size, int timeoutMs);
bool ReceiveAll(int fd, void* data, std::size_t size, int timeoutMs);

}  // namespace kyt::hostscm
