// The path form kyttool writes into tasks.
#include <gtest/gtest.h>

#include <string>

#include "admin/task_path.h"

namespace kyt::admin {
namespace {

TEST(TaskPathTest, NormalisesToTheFormTheServiceConverts) {
    // A "." step vanishes and ".." takes the folder before it away, so C:\web\.\a\..\b becomes
    // C:\web\b. Only a drive root keeps its closing backslash, and dots within a name, as in a..b,
    // are left alone.
    const std::pair<const char*, const char*> cases[] = {
        {"c:\\web", "C:\\web"},
        {"C:/web/site/", "C:\\web\\site"},
        {"C:\\web\\.\\a\\..\\b", "C:\\web\\b"},
        {"C:\\web\\\\b", "C:\\web\\b"},
        {"d:", "D:\\"},
        {"D:\\", "D:\\"},
        {"C:\\a\\..", "C:\\"},
        {"C:\\网站\\首页.html", "C:\\网站\\首页.html"},
        {"C:\\a..b\\.c", "C:\\a..b\\.c"},
    };
    for (const auto& [in, want] : cases) {
        std::string out;
        std::string reason;
        EXPECT_TRUE(NormaliseTaskPath(in, out, reason)) << in << ": " << reason;
        EXPECT_EQ(out, want) << in;
    }
}

TEST(TaskPathTest, RefusesWhatIsNoDrivePathOrCouldBreakTheDocument) {
    // C:web depends on the drive's current folder, and ".." may not climb above the root. Angle
    // brackets and "|" would be taken for tags and list separators in the stored task.
    for (const char* in :
         {"", "web", "\\\\server\\share", "1:\\a", "C:web", "C:\\..", "C:\\a\\..\\..\\b", "C:\\a<b",
          "C:\\a>b", "C:\\a|b", "C:\\a:b", "C:\\a?", "C:\\a\tb"}) {
        std::string out;
        std::string reason;
        EXPECT_FALSE(NormaliseTaskPath(in, out, reason)) << in;
        EXPECT_FALSE(reason.empty()) << in;
    }
}

}  // namespace
}  // namespace kyt::admin
