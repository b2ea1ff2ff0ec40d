// What the Filter Manager's parts share: the filter check and the clients'
// disconnection that unregistering performs.
#pragma once

#include <cstdint>

namespace kyt::kernelrun {

class Machine;

bool IsRegisteredFilter(Machine& machine, uint64_t handle, const char* routine);
// Every connected client is disconnected (the filter's disconnect routine runs).
void DisconnectAllClients(Machine& machine);

}  // namespace kyt::kernelrun
