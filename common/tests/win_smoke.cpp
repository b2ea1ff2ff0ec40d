// Windows smoke program: links the library with the win32 seam and exercises it
// on a real (or Wine) machine; exit code 0 when every check holds.
#include <cstdio>
#include <string>

#include "common/file.h"
#include "common/tests/smoke_check.h"
#include "common/text.h"
#include "common/trace.h"
#include "platform/profile.h"
#include "platform/volumes.h"

namespace {

using kyt::smoke::Check;
using kyt::smoke::failures;

}  // namespace

int main() {
    const std::u16string folder = u"C:\\KytSmoke";
    const std::u16string file = folder + u"\\data.bin";
    Check(kyt::CreateFolderPath(folder), "CreateFolderPath");
    Check(kyt::WriteFileData(file, "abc", 3, false), "WriteFileData");
    Check(kyt::WriteFileData(file, "def", 3, true), "WriteFileData append");
    Check(kyt::GetFileLength(file) == 6, "GetFileLength");
    char buffer[8];
    std::uint32_t size = sizeof buffer;
    Check(kyt::ReadFileData(file, 3, buffer, size) && size == 3, "ReadFileData");
    Check(kyt::AnsiToWide(kyt::WideToAnsi(u"中文")) == u"中文", "936 round trip");
    // The host build maps these as Windows does (platform/host/text/cp936_windows.h).
    Check(kyt::WideToAnsi(u"\u20AC\uF8F5\uE000\uE765") == "\x80\xff\xaa\xa1\xa7\xa0",
          "936 euro, 0xFF and user-defined areas");
    kyt::os::Profiles().WriteString(u"kyt", u"SYSOK", u"1", folder + u"\\KytGuard.db");
    Check(kyt::os::Profiles().GetString(u"KYT", u"sysok", u"0", folder + u"\\KytGuard.db") == u"1",
          "profile");
    std::string drives;
    Check(kyt::os::SystemVolumes().DriveStrings(drives) == 0 && !drives.empty(), "drives");
    kyt::DebugTrace("smoke %s", kyt::TimeStampText().c_str());
    Check(kyt::EmptyFolder(folder), "EmptyFolder");
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
