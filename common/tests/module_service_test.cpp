// The program's own folder and a service's image path: over a fake of the processes
// area, with a real program on a host machine and on the machine's registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/shell_helpers.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/tests/run_program.h"
#include "platform/tests/temp_machine.h"

namespace kyt {
namespace {

// Checks how the program's own folder is derived from its path and how a service's ImagePath is
// read. The folder is tested twice: in process, over this fake installed with ScopedArea, and by
// running a probe program copied to a host drive and comparing what it prints. The service tests
// go through the machine's registry: the fixture writes a key under Services, then
// GetServiceImagePath reads it back. In the failing lookups the output string is set beforehand,
// to show that it stays as it was.
class ModulePathOnly final : public os::Processes {
  public:
    os::WinError error = os::kErrorSuccess;
    std::u16string path;

    os::WinError ModulePath(std::u16string& out) override {
        // The path is handed out even together with an error, so a caller that ignores the error
        // is caught by the last case of CutAfterTheLastBackslash.
        out = path;
        return error;
    }
    // From here on the methods answer failure, false or nothing, so a helper that strays beyond
    // ModulePath gets nothing useful.
    os::WinError Snapshot(std::vector<os::ProcessEntry>&) override { return 1; }
    os::WinError Open(std::uint32_t, std::uint32_t, std::unique_ptr<os::Process>&) override {
        return 1;
    }
    os::WinError StartInNewConsole(const std::u16string&, std::unique_ptr<os::Process>&) override {
        return 1;
    }
    os::WinError StartElevated(const std::u16string&, std::unique_ptr<os::Process>&) override {
        return 1;
    }
    os::WinError StartHidden(const std::u16string&, std::unique_ptr<os::Process>&) override {
        return 1;
    }
    bool IsAdministrator() override { return false; }
    os::WinError EnablePrivilege(const std::u16string&) override { return 1; }
    os::WinError IsWow64Process(bool&) override { return 1; }
    os::WinError LoadSystemModule(const std::u16string&, os::ModuleHandle&) override { return 1; }
    void FreeSystemModule(os::ModuleHandle) override {}
    bool HasProcedure(os::ModuleHandle, const char*) override { return false; }
    os::WinError DisableFsRedirection(void*&) override { return 1; }
    os::WinError RevertFsRedirection(void*) override { return 1; }
};

TEST(ModuleFolder, CutAfterTheLastBackslash) {
    ModulePathOnly processes;
    // Declared after the fake: locals are destroyed in reverse order, so the area ends before the
    // object it was given.
    os::ScopedArea<os::Processes> area(processes);
    // The folder keeps its last backslash, so a file name can be appended directly: "C:\b.exe"
    // gives "C:\". A path without a backslash gives an empty folder, not the whole name.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\A\\b.exe", u"C:\\A\\"},
        {u"D:\\Kyt软件\\Guard_1\\Uninstall.exe", u"D:\\Kyt软件\\Guard_1\\"},
        {u"C:\\b.exe", u"C:\\"},
        {u"b.exe", u""},
    };
    for (const auto& [path, folder] : cases) {
        processes.path = path;
        EXPECT_EQ(GetModulePath(), path);
        EXPECT_EQ(GetModuleFolder(), folder);
    }
    // With an error both helpers must answer an empty string although the fake still fills in a
    // usable path.
    processes.error = os::kErrorGenFailure;
    processes.path = u"C:\\A\\b.exe";
    EXPECT_EQ(GetModulePath(), u"");
    EXPECT_EQ(GetModuleFolder(), u"");
}

TEST(ModuleFolder, OfAProgramOnAHostDrive) {
    os::host::TempMachine m;
    std::string folder = m.drive('D') + "/KytSoft/Guard_123456";
    std::filesystem::create_directories(folder);
    // The copy gets its own name and folder because both are part of what the probe has to report.
    std::filesystem::copy_file(KYT_SHELL_PROBE, folder + "/Uninstall.exe");
    // Starts at a value other than 0, so that an exit code that was never filled in fails the
    // check below.
    int code = -1;
    std::string out =
        testing::FinishProgram(testing::StartProgram({folder + "/Uninstall.exe", m.root()}), code);
    EXPECT_EQ(code, 0);
    // The program was started by its host path, yet it must name itself by drive letter and
    // backslashes, first the full path and then the folder.
    EXPECT_EQ(out,
              "D:\\KytSoft\\Guard_123456\\Uninstall.exe\n"
              "D:\\KytSoft\\Guard_123456\\\n");
}

class ServiceImagePath : public ::testing::Test {
  protected:
    // Creates the service key with an ImagePath of `bytes`.
    void Register(const std::u16string& name, const void* bytes, std::uint32_t size) {
        os::ScopedRegKey key;
        // A failed ASSERT in a helper leaves only the helper. The test goes on and then fails at
        // its own read.
        ASSERT_EQ(os::SystemRegistry().CreateKey(os::kHkeyLocalMachine,
                                                 u"SYSTEM\\CurrentControlSet\\Services\\" + name,
                                                 os::kKeyAllAccess, key.out(), nullptr),
                  os::kErrorSuccess);
        // Bytes and size are passed on untouched, so a test can store a value that has no
        // terminating zero.
        ASSERT_EQ(
            os::SystemRegistry().SetValue(key.get(), u"ImagePath", os::kRegExpandSz, bytes, size),
            os::kErrorSuccess);
    }
    // The size is in bytes and includes the terminating zero: 512 characters become (512 + 1) * 2
    // = 1026 bytes.
    void RegisterText(const std::u16string& name, const std::u16string& text) {
        Register(name, text.c_str(), static_cast<std::uint32_t>((text.size() + 1) * 2));
    }

    os::host::TempMachine m;
};

TEST_F(ServiceImagePath, ReadAsStoredWhateverTheCaseOfTheName) {
    RegisterText(u"KytGdSvc", u"%SystemDrive%\\KytSoft\\Guard_1\\KytGdSvc.exe");
    std::u16string path;
    ASSERT_TRUE(GetServiceImagePath(u"KytGDSvc", path));
    // %SystemDrive% comes back unexpanded although the value is stored as an expandable string;
    // expanding it is left to the caller.
    EXPECT_EQ(path, u"%SystemDrive%\\KytSoft\\Guard_1\\KytGdSvc.exe");
}

TEST_F(ServiceImagePath, MissingServiceOrValue) {
    std::u16string path = u"unchanged";
    EXPECT_FALSE(GetServiceImagePath(u"NoSuchService", path));
    // The second way to fail: the key exists but holds no ImagePath.
    os::ScopedRegKey key;
    ASSERT_EQ(os::SystemRegistry().CreateKey(os::kHkeyLocalMachine,
                                             u"SYSTEM\\CurrentControlSet\\Services\\Bare",
                                             os::kKeyAllAccess, key.out(), nullptr),
              os::kErrorSuccess);
    EXPECT_FALSE(GetServiceImagePath(u"Bare", path));
    EXPECT_EQ(path, u"unchanged");
}

TEST_F(ServiceImagePath, AtMost1024Bytes) {
    // 512 characters without a terminating zero fill the buffer exactly.
    std::u16string full(512, u'a');
    // Not RegisterText, which would add a zero and make this 1026 bytes. As stored, the value has
    // no end mark, so the helper must take its length from the size read.
    Register(u"Full", full.data(), 1024);
    std::u16string path;
    ASSERT_TRUE(GetServiceImagePath(u"Full", path));
    EXPECT_EQ(path, full);
    RegisterText(u"Long", std::u16string(512, u'b'));  // 1026 bytes with its zero
    path = u"unchanged";
    // One character more than fits is refused as a whole; the text is not cut to the first 1024
    // bytes.
    EXPECT_FALSE(GetServiceImagePath(u"Long", path));
    EXPECT_EQ(path, u"unchanged");
}

}  // namespace
}  // namespace kyt
