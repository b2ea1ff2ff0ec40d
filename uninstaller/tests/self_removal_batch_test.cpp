// The self-removal batch as the uninstaller writes it on a host machine: its lines, and a
// file that lay there before, which must never be what runs.
#include "uninstaller/self_removal_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tests/temp_machine.h"

namespace kyt::uninstaller {
namespace {

const std::u16string kBatch = u"C:\\Kyt 100%\\Uninstall.BAT";
const std::u16string kProgram = u"C:\\Kyt 100%\\Uninstall.exe";
const std::string kBatchHost = "drives/C/Kyt 100%/Uninstall.BAT";

// Sixty tries a second apart; the percent sign doubled so that cmd keeps it.
const std::string kLines =
    "@echo off\r\nset tries=0\r\n:start\r\n"
    "\tif not exist \"C:\\Kyt 100%%\\Uninstall.exe\" goto done\r\n"
    "\tdel /f /q \"C:\\Kyt 100%%\\Uninstall.exe\"\r\n"
    "\tset /a tries+=1\r\n\tif %tries% geq 60 goto done\r\n\tping -n 2 127.0.0.1 >nul\r\n"
    "goto start\r\n:done\r\n\tdel /f /q %0";

class SelfRemovalBatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }
    os::host::TempMachine machine_;
};

TEST_F(SelfRemovalBatchTest, IsWrittenWithItsLines) {
    machine_.Put("drives/C/Kyt 100%/Uninstall.exe", "");
    EXPECT_TRUE(WriteSelfRemovalBatch(kBatch, kProgram));
    EXPECT_EQ(machine_.Get(kBatchHost), kLines);
}

// Lines planted in an existing file would run with the uninstaller's rights: the file is
// replaced as a whole, by a new one.
TEST_F(SelfRemovalBatchTest, ReplacesWhateverLayThere) {
    machine_.Put(kBatchHost, "del /f /q \"C:\\Windows\\KytGuard.db\"\r\n");
    const std::string host = machine_.root() + "/" + kBatchHost;
    std::filesystem::permissions(host, std::filesystem::perms::all);
    const auto before = std::filesystem::status(host);
    EXPECT_TRUE(WriteSelfRemovalBatch(kBatch, kProgram));
    EXPECT_EQ(machine_.Get(kBatchHost), kLines);
    EXPECT_NE(std::filesystem::status(host).permissions(), before.permissions())
        << "a new file, not the old one opened";
}

// One that cannot be deleted (read-only) stays as it was, and nothing says it may be run.
TEST_F(SelfRemovalBatchTest, AFileThatCannotBeReplacedIsNotToBeRun) {
    machine_.Put(kBatchHost, "planted");
    std::filesystem::permissions(machine_.root() + "/" + kBatchHost,
                                 std::filesystem::perms::owner_read);
    EXPECT_FALSE(WriteSelfRemovalBatch(kBatch, kProgram));
    EXPECT_EQ(machine_.Get(kBatchHost), "planted");
    // A path the ANSI code page cannot hold exactly is refused too.
    EXPECT_FALSE(WriteSelfRemovalBatch(u"C:\\u.bat", u"C:\\Kyt\u0e01\\Uninstall.exe"));
    EXPECT_FALSE(machine_.Exists("drives/C/u.bat"));
}

}  // namespace
}  // namespace kyt::uninstaller
