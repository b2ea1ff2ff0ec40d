// Host filter ports: the host driver's port socket on the current machine behind
// Windows-style handles. The connect options and context are not looked at, as the
// driver's connect callback does not look at them.
#include <memory>

#include "platform/filter_port.h"
#include "platform/host/machine/machine.h"
#include "platform/host/portwire/port_path.h"
#include "platform/host/seam/handle_table.h"
#include "platform/host/seam/port_client.h"

namespace kyt::os {
namespace {

using host::PortConnection;

class HostFilterPorts final : public FilterPorts {
  public:
    HResult Connect(std::u16string_view name, std::uint32_t, const void*, std::uint16_t,
                    PortHandle& port) override {
        port = kNoPort;
        const std::string path = hostport::PortSocketFile(host::CurrentMachine()->Root(), name);
        int fd = -1;
        const HResult result = host::ConnectToPort(path, fd);
        if (result == kSOk) {
            port = handles_.Insert(std::make_shared<PortConnection>(fd));
        }
        return result;
    }

    HResult Send(PortHandle port, const void* input, std::uint32_t inputSize, void* output,
                 std::uint32_t outputSize, std::uint32_t& returned) override {
        returned = 0;
        std::shared_ptr<PortConnection> connection;
        if (!handles_.Find(port, connection)) {
            return kEInvalidHandle;
        }
        return connection->Exchange(input, inputSize, output, outputSize, returned);
    }

    HResult Close(PortHandle port) override {
        std::shared_ptr<PortConnection> connection;
        if (!handles_.Find(port, connection) || !handles_.Erase(port)) {
            return kEInvalidHandle;
        }
        connection->Shut();
        return kSOk;
    }

  private:
    host::HandleTable<PortHandle, std::shared_ptr<PortConnection>> handles_{0x2000};
};

}  // namespace

template <>
FilterPorts& DefaultArea<FilterPorts>() {
    static HostFilterPorts ports;
    return ports;
}

}  // namespace kyt::os
