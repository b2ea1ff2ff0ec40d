// EmptyFolder's walk and result over a scripted folder tree.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/file.h"
#include "platform/files.h"

namespace kyt {
namespace {

// Serves listings from a script and records removals. A removal does not change the listings, so a
// folder emptied by the walk still lists its old entries.
class ScriptedFolders final : public os::FileSystem {
  public:
    std::map<std::u16string, std::vector<os::FolderEntry>> listings;
    std::set<std::u16string> refused;  // removals that fail
    std::vector<std::u16string> removals;

    os::WinError ListFolder(const std::u16string& pattern,
                            std::vector<os::FolderEntry>& entries) override {
        // The key is the complete search pattern, "\*.*" included, so a walk that asks with
        // another pattern finds nothing and the test fails.
        auto it = listings.find(pattern);
        if (it == listings.end()) {
            return os::kErrorPathNotFound;
        }
        entries = it->second;
        return os::kErrorSuccess;
    }
    os::WinError RemoveFile(const std::u16string& path) override { return Remove(path); }
    os::WinError RemoveFolder(const std::u16string& path) override { return Remove(path); }
    os::WinError Open(const std::u16string&, const os::OpenMode&,
                      std::unique_ptr<os::File>&) override {
        return os::kErrorAccessDenied;
    }
    os::WinError GetInfo(const std::u16string&, os::FileInfo&) override {
        return os::kErrorFileNotFound;
    }
    os::WinError CreateFolder(const std::u16string&) override { return os::kErrorAccessDenied; }

  private:
    os::WinError Remove(const std::u16string& path) {
        // Recorded before the outcome is decided, so refused attempts appear in the list too, in
        // the order they were made.
        removals.push_back(path);
        return refused.count(path) != 0 ? os::kErrorAccessDenied : os::kErrorSuccess;
    }
};

const os::FolderEntry kDot{u".", os::kAttributeDirectory};
const os::FolderEntry kDotDot{u"..", os::kAttributeDirectory};

class EmptyFolderWalk : public ::testing::Test {
  protected:
    // Declared before `area_`, which takes a reference to it: members are built in this order and
    // destroyed in reverse, so the fake outlives its installation.
    ScriptedFolders fs_;
    os::ScopedArea<os::FileSystem> area_{fs_};
};

// The walk tries to remove sub at once, is refused, goes inside, deletes a.log and then tries sub
// again, which makes three removals. As `refused` is fixed for the test, the second try fails like
// the first.
TEST_F(EmptyFolderWalk, ANonEmptySubfolderIsEmptiedThenRemovedOnceMore) {
    fs_.listings[u"C:\\Log\\*.*"] = {kDot, kDotDot, {u"sub", os::kAttributeDirectory}};
    fs_.listings[u"C:\\Log\\sub\\*.*"] = {kDot, kDotDot, {u"a.log", 0}};
    fs_.refused = {u"C:\\Log\\sub"};
    // The second removal of sub is refused too: the result is that removal's outcome.
    EXPECT_FALSE(EmptyFolder(u"C:\\Log"));
    EXPECT_EQ(fs_.removals, (std::vector<std::u16string>{u"C:\\Log\\sub", u"C:\\Log\\sub\\a.log",
                                                         u"C:\\Log\\sub"}));
}

// The steps are a.log deleted (result true), sub refused, held.log refused inside sub. The inner
// failure neither triggers a second try on sub nor overwrites the true from a.log.
TEST_F(EmptyFolderWalk, AFailedInnerWalkLeavesTheResultAsItWas) {
    fs_.listings[u"C:\\Log\\*.*"] = {{u"a.log", 0}, {u"sub", os::kAttributeDirectory}};
    fs_.listings[u"C:\\Log\\sub\\*.*"] = {{u"held.log", 0}};
    fs_.refused = {u"C:\\Log\\sub", u"C:\\Log\\sub\\held.log"};
    EXPECT_TRUE(EmptyFolder(u"C:\\Log"));                       // a.log's deletion stays the result
    EXPECT_EQ(fs_.removals.back(), u"C:\\Log\\sub\\held.log");  // sub is not tried again
}

// Skipping by a leading dot would miss "..." and ".x", which are ordinary names here and must be
// deleted.
TEST_F(EmptyFolderWalk, OnlyExactDotNamesAreSkipped) {
    fs_.listings[u"C:\\Log\\*.*"] = {kDot, kDotDot, {u"...", 0}, {u".x", 0}};
    EXPECT_TRUE(EmptyFolder(u"C:\\Log"));
    EXPECT_EQ(fs_.removals, (std::vector<std::u16string>{u"C:\\Log\\...", u"C:\\Log\\.x"}));
}

// Both files are tried; the true from a.log is replaced by the false from b.log, so the result
// does not mean that some file was deleted.
TEST_F(EmptyFolderWalk, ALaterFailureDecidesTheResult) {
    fs_.listings[u"C:\\Log\\*.*"] = {{u"a.log", 0}, {u"b.log", 0}};
    fs_.refused = {u"C:\\Log\\b.log"};
    EXPECT_FALSE(EmptyFolder(u"C:\\Log"));
    EXPECT_EQ(fs_.removals.size(), 2u);
}

}  // namespace
}  // namespace kyt
