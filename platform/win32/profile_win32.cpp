// Windows profile files: GetPrivateProfileStringW / WritePrivateProfileStringW.
#include <windows.h>

#include <vector>

#include "platform/profile.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// Reads and writes single values in .ini style files. Both methods first copy their string views
// into std::u16string, because a view need not end in a zero and the Windows calls need terminated
// text. The object holds no state, so calls are independent of one another.
class Win32ProfileFiles final : public ProfileFiles {
  public:
    std::u16string GetString(std::u16string_view section, std::u16string_view key,
                             std::u16string_view fallback, const std::u16string& file) override {
        std::u16string s(section), k(key), d(fallback);
        // Grows the buffer while Windows reports it full (size - 1 copied).
        for (DWORD size = 1024;; size *= 2) {
            std::vector<wchar_t> buffer(size, L'\0');
            DWORD n = GetPrivateProfileStringW(Wide(s), Wide(k), Wide(d), buffer.data(), size,
                                               Wide(file));
            // A cut value comes back as size - 1 characters, so 1023 from a 1024 buffer triggers a
            // retry with 2048, while 1022 is accepted. Doubling ends at 1048576, where the result
            // is returned even if cut.
            if (n + 1 < size || size >= 1u << 20) {
                return std::u16string(reinterpret_cast<const char16_t*>(buffer.data()), n);
            }
        }
    }

    bool WriteString(std::u16string_view section, std::u16string_view key,
                     std::u16string_view value, const std::u16string& file) override {
        std::u16string s(section), k(key), v(value);
        return WritePrivateProfileStringW(Wide(s), Wide(k), Wide(v), Wide(file)) != FALSE;
    }
};

}  // namespace

template <>
ProfileFiles& DefaultArea<ProfileFiles>() {
    static Win32ProfileFiles profiles;
    return profiles;
}

}  // namespace kyt::os
