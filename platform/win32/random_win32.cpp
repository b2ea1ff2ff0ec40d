// Windows random bytes: RtlGenRandom (advapi32's SystemFunction036), present on every
// version the product runs on and needing no provider handle.
#include <windows.h>

#include "platform/random.h"

extern "C" __declspec(dllimport) BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace kyt::os {
namespace {

class Win32Random final : public RandomSource {
  public:
    WinError Fill(void* buffer, std::size_t size) override {
        auto* at = static_cast<unsigned char*>(buffer);
        while (size > 0) {
            const ULONG chunk = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
            if (!SystemFunction036(at, chunk))
                return kErrorGenFailure;
            at += chunk;
            size -= chunk;
        }
        return kErrorSuccess;
    }
};

}  // namespace

template <>
RandomSource& DefaultArea<RandomSource>() {
    static Win32Random random;
    return random;
}

}  // namespace kyt::os
