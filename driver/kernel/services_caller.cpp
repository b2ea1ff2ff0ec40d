// The sending process's buffers, the client port and debugger output.
#include "driver/kernel/kernel_services.h"
#include "driver/kernel/layer.h"

namespace kyt::kernel {
namespace {

constexpr size_t kZeroChunk = 4096;
constexpr uint8_t kZeros[kZeroChunk] = {};

}  // namespace

uint32_t NtKernelServices::CopyFromCaller(void* to, const void* from, size_t bytes) {
    return static_cast<uint32_t>(KytGuardedCopy(to, from, bytes));
}

uint32_t NtKernelServices::CopyToCaller(void* to, const void* from, size_t bytes) {
    return static_cast<uint32_t>(KytGuardedCopy(to, from, bytes));
}

uint32_t NtKernelServices::ZeroCaller(void* to, size_t bytes) {
    uint8_t* at = static_cast<uint8_t*>(to);
    while (bytes > 0) {
        size_t n = bytes < kZeroChunk ? bytes : kZeroChunk;
        long status = KytGuardedCopy(at, kZeros, n);
        if (status != 0)
            return static_cast<uint32_t>(status);
        at += n;
        bytes -= n;
    }
    return 0;
}

// FltCloseClientPort clears the variable it is given; the core clears its own.
void NtKernelServices::CloseClientPort(void* clientPort) {
    PFLT_PORT port = static_cast<PFLT_PORT>(clientPort);
    FltCloseClientPort(Layer().filter, &port);
}

void NtKernelServices::DebugPrint(const char* text) {
    DbgPrint("%s", text);
}

}  // namespace kyt::kernel
