// The start marker SYSOK of KytGuard.db, read and written with the profile functions.
#include "common/config/install_record.h"
#include "platform/profile.h"

namespace kyt {
namespace {

constexpr std::u16string_view kSection = u"kyt";
constexpr std::u16string_view kKey = u"SYSOK";

}  // namespace

bool ReadStartMarker(const std::u16string& file) {
    return os::Profiles().GetString(kSection, kKey, u"1", file) == u"1";
}

bool WriteStartMarker(std::u16string_view value, const std::u16string& file) {
    return os::Profiles().WriteString(kSection, kKey, value, file);
}

}  // namespace kyt
