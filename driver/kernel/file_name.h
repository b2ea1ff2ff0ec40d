// The request's normalized name in the ANSI code page, held for one callback.
#pragma once

#include "driver/kernel/api/kernel_api.h"

namespace kyt::kernel {

class NormalizedName {
  public:
    NormalizedName() = default;
    ~NormalizedName();
    NormalizedName(const NormalizedName&) = delete;
    NormalizedName& operator=(const NormalizedName&) = delete;

    // False when the name cannot be had or converted, or is empty.
    bool Query(FLT_CALLBACK_DATA* data);
    const char* Bytes() const { return ansi_.Buffer; }
    int32_t Length() const { return ansi_.Length; }

  private:
    ANSI_STRING ansi_{};
    bool converted_ = false;
};

}  // namespace kyt::kernel
