// Seam area: the Filter Manager's user-mode port library (fltlib) as the service calls it —
// FilterConnectCommunicationPort, FilterSendMessage and closing the port handle. Results
// are HRESULTs, as fltlib gives them. On the host machine the port is the host driver's
// local socket under the machine's root.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/seam.h"

namespace kyt::os {

using HResult = std::uint32_t;

inline constexpr HResult kSOk = 0;
// HRESULT_FROM_WIN32 of a Windows error code.
constexpr HResult HResultFromWin32(std::uint32_t error) {
    return error == 0 ? kSOk : (error & 0xFFFFu) | 0x80070000u;
}
inline constexpr HResult kEAccessDenied = 0x80070005u;        // a peer that may not connect
inline constexpr HResult kEInvalidHandle = 0x80070006u;       // a handle that is not open
inline constexpr HResult kEFileNotFound = 0x80070002u;        // no port of that name
inline constexpr HResult kEConnectionCountLimit = 0x800704D6u;  // the port's one client is taken

// A connected communication port (HANDLE); kNoPort is "not connected".
enum class PortHandle : std::uintptr_t {};
inline constexpr PortHandle kNoPort{0};

class FilterPorts {
  public:
    virtual ~FilterPorts() = default;
    // FilterConnectCommunicationPort(name, options, context, contextSize, no security
    // attributes). `name` is the port's object name, "\Kyt_New_FilterPort".
    virtual HResult Connect(std::u16string_view name, std::uint32_t options, const void* context,
                            std::uint16_t contextSize, PortHandle& port) = 0;
    // FilterSendMessage: the driver's message callback gets `input`, answers into `output`
    // (outputSize bytes of room) and says how many bytes it returned.
    virtual HResult Send(PortHandle port, const void* input, std::uint32_t inputSize, void* output,
                         std::uint32_t outputSize, std::uint32_t& returned) = 0;
    // CloseHandle on the port; the driver's disconnect callback runs.
    virtual HResult Close(PortHandle port) = 0;
};

template <>
FilterPorts& DefaultArea<FilterPorts>();

inline FilterPorts& Ports() {
    return Seam<FilterPorts>::Get();
}

}  // namespace kyt::os
