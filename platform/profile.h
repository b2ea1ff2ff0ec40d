// Seam area: profile files (GetPrivateProfileStringW / WritePrivateProfileStringW).
#pragma once

#include <string>
#include <string_view>

#include "platform/seam.h"

namespace kyt::os {

class ProfileFiles {
  public:
    virtual ~ProfileFiles() = default;
    // The value of `key` in `[section]`, names compared ignoring case; `fallback`
    // when the file, the section or the key is missing.
    virtual std::u16string GetString(std::u16string_view section, std::u16string_view key,
                                     std::u16string_view fallback, const std::u16string& file) = 0;
    // Sets the value, adding the key or the section as needed; creates a missing file.
    virtual bool WriteString(std::u16string_view section, std::u16string_view key,
                             std::u16string_view value, const std::u16string& file) = 0;
};

template <>
ProfileFiles& DefaultArea<ProfileFiles>();

inline ProfileFiles& Profiles() {
    return Seam<ProfileFiles>::Get();
}

}  // namespace kyt::os
