// Names of one callback in the ANSI code page: the request's normalized name
// (without a stream: a named stream of a file is the file), and the Filter
// Manager's destination of a rename or link. Each releases what it holds.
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

class DestinationName {
  public:
    DestinationName() = default;
    ~DestinationName();
    DestinationName(const DestinationName&) = delete;
    DestinationName& operator=(const DestinationName&) = delete;

    // The normalized device path a rename or link of the request's file goes to
    // (relative to its RootDirectory, its folder, a DOS or volume-GUID path, with
    // short names expanded); false when the Filter Manager cannot tell.
    bool Query(FLT_CALLBACK_DATA* data, const FLT_RELATED_OBJECTS& objects);
    const WCHAR* Units() const { return info_->Name.Buffer; }
    int32_t Length() const { return info_->Name.Length / 2; }

  private:
    FLT_FILE_NAME_INFORMATION* info_ = nullptr;
};

}  // namespace kyt::kernel
