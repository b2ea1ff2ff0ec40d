// Profiles, code page 936 and the debugger traces through the seam and the helpers. The
// script reads the traces back from Wine's debug channel and compares their texts.
// Usage: kyt_wine_text FOLDER (an empty folder of the prefix, e.g. C:\KytWine\text)
#include <cstdint>
#include <string>

#include "common/config/install_record.h"
#include "common/file.h"
#include "common/text.h"
#include "common/trace.h"
#include "platform/debug_output.h"
#include "platform/profile.h"
#include "platform/text_codec.h"
#include "tests/wine/smoke/check.h"

namespace {

namespace os = kyt::os;

std::string FileText(const std::u16string& path) {
    char buffer[4096] = {};
    std::uint32_t size = sizeof buffer;
    if (!kyt::ReadFileData(path, 0, buffer, size)) {
        return "<unreadable>";
    }
    return std::string(buffer, size);
}

void CodePage() {
    KYT_CHECK_EQ(os::Text().AnsiCodePage(), os::kCodePage936);
    const std::u16string text = u"Kyt·防篡改系统服务。如果停止，防篡改功能将不能使用。";
    const std::string narrow = kyt::WideToAnsi(text);
    KYT_CHECK_EQ(narrow.substr(0, 9), std::string("Kyt\xa1\xa4\xb7\xc0\xb4\xdb"));
    KYT_CHECK_EQ(narrow.size(), 53u);
    KYT_CHECK_EQ(kyt::AnsiToWide(narrow), text);
    KYT_CHECK_EQ(kyt::WideToAnsi(u"\u20AC\uF8F5\uE000\uE765"),
                 std::string("\x80\xff\xaa\xa1\xa7\xa0"));
    KYT_CHECK_EQ(kyt::WideToAnsi(u"a\u0E01b"), std::string("a?b"));  // Thai has no 936 form
    KYT_CHECK_EQ(kyt::WideToAnsi(u""), std::string());
    KYT_CHECK_EQ(kyt::AnsiToWide(""), std::u16string());
    KYT_CHECK_EQ(kyt::WideToUtf8(kyt::Utf8ToWide(u8"服务")), std::string(u8"服务"));
}

void ProfileFiles(const std::u16string& folder) {
    const std::u16string file = folder + u"\\KytGuard.db";
    KYT_CHECK_EQ(os::Profiles().GetString(u"kyt", u"SYSOK", u"fallback", file),
                 std::u16string(u"fallback"));
    KYT_CHECK(kyt::ReadStartMarker(file));  // a missing file counts as healthy
    KYT_CHECK(kyt::WriteInstallRecord(file, u"3.0.0.0", u"C:\\KytSoft\\防篡改"));
    KYT_CHECK(kyt::ReadStartMarker(file));
    KYT_CHECK(kyt::WriteStartMarker(u"0", file));
    KYT_CHECK(!kyt::ReadStartMarker(file));
    const std::string text = FileText(file);
    KYT_CHECK(
        text.rfind("[kyt]\r\nversion=3.0.0.0\r\napppath=C:\\KytSoft\\\xb7\xc0\xb4\xdb\xb8\xc4\r\n",
                   0) == 0);
    KYT_CHECK(text.find("SYSOK=0\r\n") != std::string::npos);
    KYT_CHECK(text.find("SYSOK=1") == std::string::npos);
    KYT_CHECK_EQ(os::Profiles().GetString(u"KYT", u"apppath", u"", file),
                 std::u16string(u"C:\\KytSoft\\防篡改"));
    KYT_CHECK(kyt::WriteStartMarker(u"1", file));
    KYT_CHECK(kyt::ReadStartMarker(file));
    // A new file written through the wide form holds the value in the ANSI code page.
    const std::u16string other = folder + u"\\other.ini";
    KYT_CHECK(os::Profiles().WriteString(u"节", u"键", u"中文值", other));
    KYT_CHECK_EQ(os::Profiles().GetString(u"节", u"键", u"", other), std::u16string(u"中文值"));
    KYT_CHECK(FileText(other).find("\xd6\xd0\xce\xc4\xd6\xb5") != std::string::npos);
}

// Read back by the script (tests/wine/scripts/text.sh), which knows these texts.
void Traces() {
    kyt::DebugTrace("wine trace %d %s", 42, "\xb7\xfe\xce\xf1");  // 服务
    kyt::WideTrace(u8"宽文本 %d", 7);
    os::Debugger().WriteWide(u"服务初始化通讯失败");
    kyt::DebugTrace("%s", std::string(3000, 'x').c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: kyt_wine_text FOLDER\n");
        return 2;
    }
    CodePage();
    ProfileFiles(kyt::AnsiToWide(argv[1]));
    Traces();
    return kyt::wine::Finish("kyt_wine_text");
}
