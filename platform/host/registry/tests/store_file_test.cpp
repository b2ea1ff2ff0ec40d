// The registry file on disk: damage is reported and never overwritten, writes are atomic.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

class HostRegistryFile : public TempRoot {
  protected:
    // A registry file with one value, as a writer left it.
    std::string Populate() {
        // Two commits happen here, the key and then its value. The generation number checked in
        // the replacement test builds on them.
        Registry reg(file_);
        Key key;
        EXPECT_EQ(reg.CreateKey(Hklm(), u"SOFTWARE\\Kyt", kKeyAllAccess, key), kOk);
        EXPECT_EQ(SetSz(reg, key, u"DisplayVersion", u"3.0.0.0"), kOk);
        return ReadFile();
    }
};

TEST_F(HostRegistryFile, MissingFileIsAnEmptyRegistry) {
    Registry reg(file_);
    EXPECT_EQ(reg.Verify(), kOk);
    Key key;
    EXPECT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE", kKeyRead, key), kFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(file_));  // reading never creates it
}

TEST_F(HostRegistryFile, DamagedFileIsReportedAndLeftAlone) {
    const std::string good = Populate();
    // Half of the file, all but its last byte, an empty file, plain garbage, and one byte changed
    // at offset 40 with the length kept. The empty file counts as damage, unlike the missing file
    // above, which reads as an empty registry.
    const std::string damaged[] = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 1),
                                   std::string(), "garbage\n",
                                   good.substr(0, 40) + "X" + good.substr(41)};
    for (const std::string& text : damaged) {
        WriteFile(text);
        Registry reg(file_);
        std::string detail;
        EXPECT_EQ(reg.Verify(&detail), kRegistryCorrupt);
        EXPECT_FALSE(detail.empty());
        Key key;
        EXPECT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Kyt", kKeyRead, key), kRegistryCorrupt);
        EXPECT_EQ(reg.CreateKey(Hklm(), u"SOFTWARE\\New", kKeyAllAccess, key), kRegistryCorrupt);
        // Writes straight to the root handle, so no opened key is needed to reach the refusal.
        EXPECT_EQ(SetSz(reg, Hklm(), u"v", u"x"), kRegistryCorrupt);
        EXPECT_EQ(ReadFile(), text);  // nobody writes over what may still be rescued
    }
}

TEST_F(HostRegistryFile, RepairedFileIsReadAgain) {
    const std::string good = Populate();
    Registry reg(file_);
    WriteFile(good.substr(0, 10));
    EXPECT_EQ(reg.Verify(), kRegistryCorrupt);
    // The same Registry object sees the good text again, so it must not hold on to the earlier
    // failure.
    WriteFile(good);
    EXPECT_EQ(reg.Verify(), kOk);
    Key key;
    EXPECT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Kyt", kKeyRead, key), kOk);
}

TEST_F(HostRegistryFile, UnreachableFolderIsAnIoFailure) {
    Registry reg(root_ + "/missing/registry.dat");
    Key key;
    // Creating a key has to write, and the folder is missing, so it fails. Opening only reads, and
    // a file that is not there counts as empty, hence the plain not-found below.
    EXPECT_EQ(reg.CreateKey(Hklm(), u"SOFTWARE\\Kyt", kKeyAllAccess, key), kRegistryIoFailed);
    EXPECT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE", kKeyRead, key), kFileNotFound);
}

TEST_F(HostRegistryFile, ReplacementKeepsPermissionsAndLeavesNoTemporaryFile) {
    Populate();
    // Set before the next commit, which must carry this mode over to the file that replaces the
    // old one.
    ASSERT_EQ(::chmod(file_.c_str(), 0640), 0);
    Registry reg(file_);
    ASSERT_EQ(SetSz(reg, Hklm(), u"v", u"x"), kOk);
    struct stat st {};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(std::filesystem::exists(file_ + ".tmp"));
    // The first line, "KytHostRegistry 1" with its line end, takes 18 bytes, and "generation 3"
    // with its own takes 13.
    EXPECT_EQ(ReadFile().substr(18, 13), "generation 3\n");  // three commits so far
}

}  // namespace
}  // namespace kyt::hostreg::test
