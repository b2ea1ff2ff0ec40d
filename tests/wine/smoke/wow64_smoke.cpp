// Wow64 file-system redirection: this 32-bit program's file calls on the system folder
// land in SysWOW64 until Wow64FsRedirection switches redirection off, which reaches the
// real System32. The script checks where the probe files landed on the Linux side.
#include <cstdint>
#include <string>

#include "common/file.h"
#include "common/process_helpers.h"
#include "common/shell_helpers.h"
#include "platform/files.h"
#include "tests/wine/smoke/check.h"

namespace {

bool Write(const std::u16string& path) {
    return kyt::WriteFileData(path, "kyt", 3, false);
}

}  // namespace

int main() {
    KYT_CHECK(kyt::IsWow64());
    const std::u16string system = kyt::GetSystemFolder();
    const std::u16string wow64 = u"C:\\windows\\syswow64";
    const std::u16string redirected = u"\\kyt_wow64_redirected.txt";
    const std::u16string real = u"\\kyt_wow64_real.txt";
    KYT_CHECK(Write(system + redirected));
    KYT_CHECK(kyt::FileExists(wow64 + redirected));
    kyt::Wow64FsRedirection redirection;
    KYT_CHECK(redirection.Init());
    KYT_CHECK(redirection.Disable());
    KYT_CHECK(redirection.Disable());  // already off: true at once
    KYT_CHECK(!kyt::FileExists(system + redirected));
    KYT_CHECK(Write(system + real));
    KYT_CHECK(kyt::FileExists(system + real));
    // Only 64-bit programs live in the real System32.
    KYT_CHECK(kyt::GetFileLength(system + u"\\kernel32.dll") !=
              kyt::GetFileLength(wow64 + u"\\kernel32.dll"));
    KYT_CHECK(redirection.Revert());
    KYT_CHECK(redirection.Revert());  // already on: true at once
    KYT_CHECK(!kyt::FileExists(system + real));
    KYT_CHECK(kyt::FileExists(system + redirected));
    redirection.Free();
    return kyt::wine::Finish("kyt_wine_wow64");
}
