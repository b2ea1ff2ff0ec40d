/*
 * Saves a shortcut to a real file in a temporary directory and loads it back, then tries the
 * failures: a missing directory, a missing file and a file that isn't a link.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/host/shelllink/shell_link.h"

namespace kyt::host {
namespace {

namespace fs = std::filesystem;

TEST(LnkFileTest, SavingReplacesAnExistingShortcut) {
    char pattern[] = "/tmp/kyt-lnk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string dir = pattern;
    std::string path = dir + "/Kyt·vidoz[免费版].lnk";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the save.
    std::ofstream(path) << "an older file, longer than nothing";

    ShellLink link = MakeShortcut(u"C:\\KytSoft\\KytGuard.exe",
                                  u"C:\\Users\\Public\\Desktop\\Kyt·vidoz[免费版].lnk",
                                  u"C:\\KytSoft\\KytGuard.exe");
    ASSERT_TRUE(SaveShellLinkFile(path, link));
    std::optional<ShellLink> read = LoadShellLinkFile(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->targetPath, u"C:\\KytSoft\\KytGuard.exe");
    EXPECT_EQ(read->iconLocation, u"C:\\KytSoft\\KytGuard.exe");
    EXPECT_EQ(read->iconIndex, 0);
    // A single entry shows that saving left no extra file beside the shortcut.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_FALSE(SaveShellLinkFile(dir + "/missing/x.lnk", link));
    EXPECT_FALSE(LoadShellLinkFile(dir + "/missing.lnk").has_value());
    std::ofstream(path, std::ios::trunc) << "not a link";
    EXPECT_FALSE(LoadShellLinkFile(path).has_value());
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kyt::host
