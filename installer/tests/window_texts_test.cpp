// The window's proposal and free-space label over a shell whose volumes report chosen
// free space.
#include <gtest/gtest.h>

#include <map>

#include "installer/procedure/window_texts.h"
#include "platform/shell.h"

namespace kyt::installer {
namespace {

// Checks the proposed folder and the free-space label against a shell whose drives report chosen
// amounts. A test puts the shell in place through a scoped area and then changes its map between
// calls, so later calls see the new values. A path is reduced to its first three characters before
// the lookup, so D:\KytSoft is answered by the entry for D:\, and a root without an entry fails.
// The shell's other operations simply return an error.
class FreeSpaceShell final : public os::Shell {
  public:
    std::map<std::u16string, std::uint64_t> freeBytes;  // by drive root; others fail (3)
    os::WinError FolderPath(os::SpecialFolder, std::u16string&) override { return 120; }
    os::WinError SaveLink(const std::u16string&, const os::LinkFields&) override { return 120; }
    os::WinError LoadLink(const std::u16string&, os::LinkFields&) override { return 120; }
    os::WinError BrowseForFolder(const os::FolderRequest&, std::u16string&) override { return 120; }
    os::WinError DiskFreeBytes(const std::u16string& path, std::uint64_t& bytes) override {
        const auto found = freeBytes.find(path.substr(0, 3));
        if (found == freeBytes.end()) {
            return os::kErrorPathNotFound;
        }
        bytes = found->second;
        return os::kErrorSuccess;
    }
    os::WinError ReadFileVersion(const std::u16string&, os::FileVersion&) override { return 120; }
};

// Accepts the base followed by exactly six decimal digits, such as Guard_ and then 012345. The
// digits are not known beforehand, so only their number and range are checked.
bool IsProposal(const std::u16string& proposal, const std::u16string& base) {
    // The length is checked first, so the loop below runs over exactly the six characters after
    // the base.
    if (proposal.size() != base.size() + 6 || proposal.compare(0, base.size(), base) != 0) {
        return false;
    }
    for (std::size_t i = base.size(); i < proposal.size(); ++i) {
        if (proposal[i] < u'0' || proposal[i] > u'9') {
            return false;
        }
    }
    return true;
}

TEST(WindowTexts, TheProposalIsOnDWhenDReportsFreeSpaceElseOnC) {
    FreeSpaceShell shell;
    os::ScopedArea<os::Shell> area(shell);
    shell.freeBytes = {{u"C:\\", 1ull << 30}, {u"D:\\", 1ull << 30}};
    EXPECT_TRUE(IsProposal(ProposeInstallDirectory(), u"D:\\KytSoft\\Guard_"));
    // Without its entry, D: fails the query, as a drive that is not there would, and the proposal
    // moves to C:.
    shell.freeBytes.erase(u"D:\\");
    EXPECT_TRUE(IsProposal(ProposeInstallDirectory(), u"C:\\KytSoft\\Guard_"));
    shell.freeBytes[u"D:\\"] = 1000;  // below one MiB: not known
    EXPECT_TRUE(IsProposal(ProposeInstallDirectory(), u"C:\\KytSoft\\Guard_"));
}

TEST(WindowTexts, TheLabelShowsWholeMebibytesOrUnknown) {
    FreeSpaceShell shell;
    os::ScopedArea<os::Shell> area(shell);
    // In units of 2 to the power of 20, C: has 5 times 1024, which is 5120, and F: has 3. E: is
    // one byte short of a single unit and so rounds down to zero, which is shown as unknown.
    shell.freeBytes = {{u"C:\\", 5ull << 30}, {u"E:\\", (1ull << 20) - 1}, {u"F:\\", 3ull << 20}};
    struct Case {
        std::u16string path;
        bool known;
        std::u16string text;
    };
    const Case cases[] = {
        {u"C:\\", true, u"剩余空间:5120MB"},
        {u"F:\\", true, u"剩余空间:3MB"},
        {u"E:\\", false, u"剩余空间:未知"},
        {u"Q:\\", false, u"剩余空间:未知"},
    };
    for (const Case& c : cases) {
        const FreeSpaceLabel label = FreeSpaceLabelFor(c.path);
        EXPECT_EQ(label.known, c.known);
        EXPECT_EQ(label.text, c.text);
    }
}

}  // namespace
}  // namespace kyt::installer
