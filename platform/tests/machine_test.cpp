/*
 * Checks how a machine is laid out on disk, loaded back and used to turn Windows paths into host
 * paths. The first tests build a temporary root and read its settings and drives through
 * Machine::Load or CurrentMachine(). The MapPath fixture puts one mixed-case file on drive C, and
 * its tests compare the host path or error that each spelling of a Windows path gives.
 */
#include "platform/host/machine/machine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(Machine, CreateLaysOutTheRootAndLoadsBack) {
    TempMachine m;
    ASSERT_EQ(m.created(), kErrorSuccess);
    for (const char* folder :
         {"drives/C/Windows/System32", "drives/C/Windows/SysWOW64", "drives/D", "msgbox", "run"}) {
        EXPECT_TRUE(std::filesystem::is_directory(m.root() + "/" + folder)) << folder;
    }
    std::shared_ptr<const Machine> machine;
    ASSERT_EQ(Machine::Load(m.root(), machine), kErrorSuccess);
    const MachineSettings& s = machine->Settings();
    EXPECT_EQ(s.processorWidth, 64);
    EXPECT_EQ(s.windowsFolder, "C:\\Windows");
    EXPECT_EQ(s.ansiCodePage, 936u);
    EXPECT_TRUE(s.administrator);
    // Drive letters are looked up without regard to case, and a letter with no drive gives null.
    ASSERT_NE(machine->FindDrive('d'), nullptr);
    EXPECT_EQ(machine->FindDrive('C')->device, "\\Device\\HarddiskVolume2");
    EXPECT_EQ(machine->FindDrive('D')->device, "\\Device\\HarddiskVolume3");
    EXPECT_EQ(machine->FindDrive('E'), nullptr);
}

TEST(Machine, MapsADriveOntoAnExistingFolder) {
    TempMachine outside;
    MachineOptions options;
    options.processorWidth = 32;
    options.userName = "web";
    // The lower-case 'e' given here is found as 'E' below. CurrentMachine() must be the machine
    // built last, m and not outside, for that lookup to succeed.
    options.mappedDrives = {{'e', outside.root()}};
    TempMachine m(options);
    ASSERT_EQ(m.created(), kErrorSuccess);
    const Drive* e = CurrentMachine()->FindDrive('E');
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->directory, outside.root());
    EXPECT_EQ(CurrentMachine()->Settings().processorWidth, 32);
    EXPECT_EQ(CurrentMachine()->Settings().userName, "web");

    // A mapped folder has to exist already; creation reports an error and does not make it.
    options.mappedDrives = {{'F', outside.root() + "/missing"}};
    EXPECT_EQ(CreateMachine(m.root() + "/other", options), kErrorPathNotFound);
}

TEST(Machine, MalformedSettingsAreRefused) {
    TempMachine m;
    // Replaces the settings file of a valid root, so the refusal can come only from its content.
    m.Put("machine", "width=48\n");
    std::shared_ptr<const Machine> machine;
    EXPECT_EQ(Machine::Load(m.root(), machine), kErrorInvalidData);
    m.Put("machine", "drive=C:|nowhere\n");
    EXPECT_EQ(Machine::Load(m.root(), machine), kErrorInvalidData);
    // A root that is not there gives a different error from settings that cannot be read as valid.
    EXPECT_EQ(Machine::Load(m.root() + "/none", machine), kErrorFileNotFound);
}

class MapPath : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(m_.created(), kErrorSuccess);
        m_.Put("drives/C/KytSoft/Guard_1/Config.DB", "x");
    }
    // A wrong result code is recorded but does not stop the test; tests of refused paths ignore
    // the returned string.
    std::string Map(std::u16string_view path, WinError expected = kErrorSuccess) {
        std::string host;
        EXPECT_EQ(CurrentMachine()->MapPath(path, host), expected);
        return host;
    }
    TempMachine m_;
};

TEST_F(MapPath, FindsExistingNamesWhateverTheLetterCase) {
    // The result carries the spelling found on disk, not the one asked for.
    std::string expected = m_.drive('C') + "/KytSoft/Guard_1/Config.DB";
    EXPECT_EQ(Map(u"C:\\KytSoft\\Guard_1\\Config.DB"), expected);
    EXPECT_EQ(Map(u"c:/kytsoft/GUARD_1/config.db"), expected);
    EXPECT_EQ(Map(u"\\\\?\\C:\\KYTSOFT\\guard_1\\CONFIG.db"), expected);
}

TEST_F(MapPath, KeepsTheMissingRestAsWritten) {
    // "kytsoft" exists and takes its spelling from disk; "Log" does not, so it and the name after
    // it stay as written.
    EXPECT_EQ(Map(u"C:\\kytsoft\\Log\\New.log"), m_.drive('C') + "/KytSoft/Log/New.log");
    EXPECT_EQ(Map(u"D:"), m_.drive('D'));
}

TEST_F(MapPath, DotDotNeverLeavesTheDrive) {
    EXPECT_EQ(Map(u"C:\\..\\..\\etc\\passwd"), m_.drive('C') + "/etc/passwd");
    // The first ".." cancels KytSoft, the second has nothing left to cancel, "." is skipped, and
    // the last ".." cancels Guard_1, which leaves KytSoft/x.
    EXPECT_EQ(Map(u"C:\\KytSoft\\..\\..\\.\\KytSoft\\Guard_1\\..\\x"),
              m_.drive('C') + "/KytSoft/x");
}

TEST_F(MapPath, DropsTrailingPeriodsAndBlanksOfTheLastNameAsWindowsDoes) {
    std::string guard = m_.drive('C') + "/KytSoft/Guard_1";
    EXPECT_EQ(Map(u"C:\\KytSoft\\Guard_1\\Config.DB."), guard + "/Config.DB");
    EXPECT_EQ(Map(u"C:\\kytsoft\\guard_1\\config.db . "), guard + "/Config.DB");
    // A last name made only of periods vanishes whole, which leaves its folder.
    EXPECT_EQ(Map(u"C:\\KytSoft\\Guard_1\\..."), guard);
    EXPECT_EQ(Map(u"C:\\KytSoft\\New. "), m_.drive('C') + "/KytSoft/New");
    // Before a separator one period goes and a blank stays; after "\\?\" nothing goes.
    EXPECT_EQ(Map(u"C:\\KytSoft.\\Guard_1.\\Config.DB"), guard + "/Config.DB");
    // The single period rule does not shorten a longer run: "a.." and "..." come through whole.
    EXPECT_EQ(Map(u"C:\\KytSoft\\a..\\...\\x"), m_.drive('C') + "/KytSoft/a../.../x");
    EXPECT_EQ(Map(u"C:\\KytSoft\\dir \\x"), m_.drive('C') + "/KytSoft/dir /x");
    EXPECT_EQ(Map(u"\\\\?\\C:\\KytSoft\\New.\\a."), m_.drive('C') + "/KytSoft/New./a.");
}

TEST_F(MapPath, RefusesUnknownDrivesAndBadNames) {
    Map(u"Q:\\x", kErrorPathNotFound);
    Map(u"\\KytSoft\\x", kErrorPathNotFound);
    Map(u"relative\\x", kErrorPathNotFound);
    // A letter and colon followed directly by a name is refused, although "D:" alone maps to the
    // drive's folder.
    Map(u"C:x", kErrorPathNotFound);
    Map(u"C:\\a|b", kErrorInvalidName);
    Map(u"C:\\a*b", kErrorInvalidName);
    std::string host;
    // The third argument lets wildcards through; without it "*" is a bad name, as just above.
    EXPECT_EQ(CurrentMachine()->MapPath(u"C:\\KytSoft\\*.*", host, true), kErrorSuccess);
    EXPECT_EQ(host, m_.drive('C') + "/KytSoft/*.*");
}

}  // namespace
}  // namespace kyt::os::host
