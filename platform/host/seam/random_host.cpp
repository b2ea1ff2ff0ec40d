// Host random bytes: getrandom(2) from the kernel's pool.
#include <sys/random.h>

#include <cerrno>

#include "platform/host/machine/errno_map.h"
#include "platform/random.h"

namespace kyt::os {
namespace host {
namespace {

class HostRandom final : public RandomSource {
  public:
    // getrandom may deliver fewer bytes than asked, so the loop goes on from where it stopped; a
    // size of 0 succeeds without a call.
    WinError Fill(void* buffer, std::size_t size) override {
        auto* at = static_cast<unsigned char*>(buffer);
        while (size > 0) {
            const ssize_t got = ::getrandom(at, size, 0);
            // A signal came before any bytes were delivered, so the same request is repeated.
            if (got < 0 && errno == EINTR)
                continue;
            // Zero bytes would loop forever and sets no errno, hence the general error.
            if (got <= 0)
                return got < 0 ? FromErrno(errno) : kErrorGenFailure;
            at += got;
            size -= static_cast<std::size_t>(got);
        }
        return kErrorSuccess;
    }
};

}  // namespace
}  // namespace host

template <>
RandomSource& DefaultArea<RandomSource>() {
    static host::HostRandom random;
    return random;
}

}  // namespace kyt::os
