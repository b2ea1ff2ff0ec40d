/*
 * Checks the path and text helpers directly, without running a batch or touching files. The path
 * and percent tests go through tables of input and exact result, where a row stands for a rule of
 * the helper, so a change of behaviour shows up as a failing row.
 */
#include <gtest/gtest.h>

#include "platform/host/batch/batch_text.h"
#include "platform/host/batch/windows_path.h"

namespace kyt::host {
namespace {

TEST(BatchFullPathTest, FullPathsAsGetFullPathNameFormsThem) {
    struct Case {
        std::u16string name;
        std::u16string expected;
    } cases[] = {
        {u"C:\\a\\b.exe", u"C:\\a\\b.exe"},
        {u"b.exe", u"C:\\Kyt\\b.exe"},
        {u"..\\..\\..\\x", u"C:\\x"},
        {u"C:/a/./b/../c.txt", u"C:\\a\\c.txt"},
        {u"\\root.txt", u"C:\\root.txt"},
        {u"D:rel.txt", u"D:\\rel.txt"},
        {u"C:\\a\\\\b. . ", u"C:\\a\\b"},
        {u"C:\\", u"C:\\"},
        {u"\\\\srv\\share\\..\\..\\f", u"\\\\srv\\share\\f"},
    };
    // Every row is taken in C:\Kyt. The name ..\..\..\x asks for three steps up from a folder one
    // level deep and still ends at C:\x.
    for (const Case& c : cases) {
        EXPECT_EQ(FullWindowsPath(c.name, u"C:\\Kyt"), c.expected);
    }
}

TEST(BatchTextTest, PercentExpansionOfABatchFile) {
    struct Case {
        std::u16string line;
        std::u16string expected;
    } cases[] = {
        {u"del /f /q %0", u"del /f /q \"C:\\u.bat\""},
        {u"a%1b%*c", u"abc"},
        {u"100%%", u"100%"},
        {u"C:\\a%UNSET%b", u"C:\\ab"},
        {u"C:\\100%dir\\x", u"C:\\100dir\\x"},
        {u"end%", u"end"},
    };
    for (const Case& c : cases) {
        // The quotes around arg0 come from the caller; ExpandPercents copies it unchanged and adds
        // none.
        EXPECT_EQ(ExpandPercents(c.line, u"\"C:\\u.bat\""), c.expected);
    }
}

TEST(BatchTextTest, LinesEndInCrLfOrLf) {
    EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitLines("a\r\n"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(BatchTextTest, WordsKeepQuotedBlanks) {
    std::u16string text = u"del  \"C:\\a b\\c\";x";
    // The calls share pos, so their order matters. The semicolon ends a word just as a blank does,
    // and the last call finds nothing left.
    size_t pos = 0;
    EXPECT_EQ(NextWord(text, pos), u"del");
    EXPECT_EQ(NextWord(text, pos), u"\"C:\\a b\\c\"");
    EXPECT_EQ(NextWord(text, pos), u"x");
    EXPECT_EQ(NextWord(text, pos), u"");
}

}  // namespace
}  // namespace kyt::host
