// Windows filter ports: fltlib's FilterConnectCommunicationPort and FilterSendMessage
// (import library from fltlib.def), the port handle closed with CloseHandle.
#include <windows.h>

#include <fltuser.h>

#include <string>

#include "platform/filter_port.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

// Undoes the cast made in Connect, where the handle became an integer of type PortHandle.
HANDLE Native(PortHandle port) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(port));
}

class Win32FilterPorts final : public FilterPorts {
  public:
    HResult Connect(std::u16string_view name, std::uint32_t options, const void* context,
                    std::uint16_t contextSize, PortHandle& port) override {
        // The view may lack a terminating zero, which the API needs; the named copy stays alive
        // through the call.
        const std::u16string zeroEnded(name);
        HANDLE handle = nullptr;
        const HRESULT result = FilterConnectCommunicationPort(
            win32::Wide(zeroEnded), options, context, contextSize, nullptr, &handle);
        // On failure the caller's port is overwritten with kNoPort, so no earlier handle value
        // lingers in it.
        port = result == S_OK ? static_cast<PortHandle>(reinterpret_cast<std::uintptr_t>(handle))
                              : kNoPort;
        return static_cast<HResult>(result);
    }

    HResult Send(PortHandle port, const void* input, std::uint32_t inputSize, void* output,
                 std::uint32_t outputSize, std::uint32_t& returned) override {
        DWORD bytes = 0;
        // The API takes its input through a pointer to non-const, hence the cast.
        const HRESULT result = FilterSendMessage(Native(port), const_cast<void*>(input), inputSize,
                                                 output, outputSize, &bytes);
        // Set whatever the result; bytes starts at 0.
        returned = bytes;
        return static_cast<HResult>(result);
    }

    HResult Close(PortHandle port) override {
        // CloseHandle reports through the last error, which is turned into an HResult to match the
        // other two methods. The port comes by value, so the caller's copy keeps its number and
        // must not be used again.
        return CloseHandle(Native(port)) != FALSE ? kSOk : HResultFromWin32(GetLastError());
    }
};

}  // namespace

template <>
FilterPorts& DefaultArea<FilterPorts>() {
    static Win32FilterPorts ports;
    return ports;
}

}  // namespace kyt::os
