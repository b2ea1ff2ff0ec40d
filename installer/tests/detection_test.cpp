// Detection of an installed version over a temporary host machine's service manager.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "installer/existing/detection.h"
#include "platform/services.h"
#include "platform/tests/temp_machine.h"

namespace kyt::installer {
namespace {

class DetectionTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running on a machine that was not made.
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }

    // Stores the command line exactly as given, quotation marks included, and creates no program
    // file. A test that wants the program to exist has to put it there itself.
    void Register(const std::u16string& commandLine) {
        os::ScopedScHandle manager;
        ASSERT_EQ(os::Services().OpenManager({}, os::kScManagerAllAccess, manager.out()),
                  os::kErrorSuccess);
        os::ServiceDefinition definition;
        definition.name = u"KytGdSvc";
        definition.startType = os::kServiceAutoStart;
        definition.binaryPath = commandLine;
        os::ScopedScHandle service;
        ASSERT_EQ(os::Services().Create(manager.get(), definition, service.out()),
                  os::kErrorSuccess);
    }
    void PutVersionedProgram(const std::string& relative) {
        // The empty file is there before the copy, so the copy needs overwrite_existing; without
        // it copy_file would fail on the existing target.
        machine_.Put(relative, "");
        std::filesystem::copy_file(KYT_TEST_VERSIONED_PROGRAM, machine_.root() + "/" + relative,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // GoogleTest builds a new fixture for each test, so no service or file carries over.
    os::host::TempMachine machine_;
};

TEST(ImagePath, TheFolderIsThePathWithoutItsLastPiece) {
    EXPECT_EQ(FolderOfImagePath(u"D:\\KytSoft\\Guard_123456\\KytGdSvc.exe"),
              u"D:\\KytSoft\\Guard_123456");
    // Doubled separators count as one, and the result is written with single ones.
    EXPECT_EQ(FolderOfImagePath(u"D:\\\\KytSoft\\\\KytGdSvc.exe"), u"D:\\KytSoft");
    // Without a separator there is no folder to name, so the result is empty.
    EXPECT_EQ(FolderOfImagePath(u"KytGdSvc.exe"), u"");
    EXPECT_EQ(UnquotedImagePath(u"\"C:\\Kyt Soft\\KytGdSvc.exe\""), u"C:\\Kyt Soft\\KytGdSvc.exe");
    // Whatever follows the closing quotation mark is dropped. Without a closing one, as in the
    // last case, the text comes back unchanged.
    EXPECT_EQ(UnquotedImagePath(u"\"C:\\a\\b.exe\" -k"), u"C:\\a\\b.exe");
    EXPECT_EQ(UnquotedImagePath(u"C:\\a\\b.exe"), u"C:\\a\\b.exe");
    EXPECT_EQ(UnquotedImagePath(u"\"C:\\a"), u"\"C:\\a");
}

TEST_F(DetectionTest, NoServiceIsNoInstallation) {
    EXPECT_FALSE(DetectInstallation().found);
}

TEST_F(DetectionTest, AServiceWhoseProgramIsMissingIsDeleted) {
    Register(u"\"C:\\KytSoft\\Guard_1\\KytGdSvc.exe\"");
    // Detection itself removes the orphaned service, so this call must come before the check
    // below.
    EXPECT_FALSE(DetectInstallation().found);
    EXPECT_FALSE(ServiceExists("KytGdSvc"));
}

// The service program registers itself with its path in quotation marks.
TEST_F(DetectionTest, TheQuotedPathOfAVersionedProgramIsAnInstallation) {
    PutVersionedProgram("drives/D/KytSoft/Guard_123456/KytGdSvc.exe");
    Register(u"\"D:\\KytSoft\\Guard_123456\\KytGdSvc.exe\"");
    const InstalledProduct found = DetectInstallation();
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.version, u"3.0.0.0");
    EXPECT_EQ(found.directory, u"D:\\KytSoft\\Guard_123456");
    EXPECT_TRUE(ServiceExists("KytGDSvc"));
}

}  // namespace
}  // namespace kyt::installer
