// The service's reading of config.db before the send, on a real host machine.
#include "service/config_load.h"

#include <gtest/gtest.h>

#include <string>

#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "platform/files.h"
#include "platform/tests/temp_machine.h"
#include "service/tests/recording_debugger.h"

namespace kyt {
namespace {

const std::u16string kConfig = u"C:\\KytSoft\\Guard_1\\config.db";
// The device name has 23 characters and replaces the two of "C:", which the expected path length
// below depends on.
const DeviceDriveMap kDrives = {{"\\Device\\HarddiskVolume2", "C:"}};

class ConfigLoadTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(machine_.created(), os::kErrorSuccess); }
    void PutConfig(const std::string& content) {
        machine_.Put("drives/C/KytSoft/Guard_1/config.db", content);
    }
    os::host::TempMachine machine_;
    test::RecordingDebugger debugger_;
    // Declared after debugger_, which it refers to, so it is destroyed first and the recorder
    // outlives its installation.
    os::ScopedArea<os::DebugOutput> scope_{debugger_};
};

TEST_F(ConfigLoadTest, StoredFileBecomesTheImage) {
    ConfigTask task;
    task[TaskElement::Enabled] = "1";
    task[TaskElement::NoWrite] = "1";
    task[TaskElement::MainPath] = "C:\\wwwroot\\";
    PutConfig(EncipherToText(BuildConfigDocument({InstallerSettings(), {task}})));
    const auto image = PrepareRuleSet(kConfig, kDrives);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->ruleCount, 1);
    EXPECT_EQ(image->rules[0].denyModify, 1);
    // The path is stored in device form: 23 characters of device name plus the 9 of "\wwwroot\"
    // make 32.
    EXPECT_EQ(image->rules[0].pathLength, 32);
    // One trace for the settings and one for the single rule. An exception summary would add
    // another, but it is written only for a task with exceptionsRead set.
    EXPECT_EQ(debugger_.lines.size(), 2u);
}

TEST_F(ConfigLoadTest, MissingOrEmptyFileSendsNothing) {
    // Three inputs, two reasons: a missing file and one of size 0 both end at the size check,
    // while two zero bytes pass it and are cut to an empty text in Build. Each gives exactly one
    // message.
    EXPECT_EQ(PrepareRuleSet(kConfig, kDrives), nullptr);
    PutConfig("");
    EXPECT_EQ(PrepareRuleSet(kConfig, kDrives), nullptr);
    PutConfig(std::string("\0\0", 2));
    EXPECT_EQ(PrepareRuleSet(kConfig, kDrives), nullptr);
    EXPECT_EQ(debugger_.lines, (std::vector<std::string>{"W:服务 GetLoadFileSize false\r\n",
                                                         "W:服务 GetLoadFileSize false\r\n",
                                                         "W:服务 strConfig.empty()\r\n"}));
}

// A file that can be measured but not read: the console holds it without sharing
// between the service's two opens.
class LockedAfterFirstOpen : public os::FileSystem {
  public:
    // Reports a size of 64 so that the size check passes and the load goes on to its second open.
    // The remaining methods only complete the interface.
    class SizedFile : public os::File {
      public:
        os::WinError Seek(std::int64_t, os::SeekOrigin, std::uint64_t*) override { return 0; }
        os::WinError Read(void*, std::uint32_t, std::uint32_t&) override { return 0; }
        os::WinError Write(const void*, std::uint32_t, std::uint32_t&) override { return 5; }
        os::WinError Size(std::uint64_t& size) override {
            size = 64;
            return 0;
        }
    };
    os::WinError Open(const std::u16string&, const os::OpenMode&,
                      std::unique_ptr<os::File>& file) override {
        // The counter is 0 on the first open, which succeeds; later opens fail with the sharing
        // violation, the 32 expected in the message.
        if (opens_++ > 0)
            return os::kErrorSharingViolation;
        file = std::make_unique<SizedFile>();
        return os::kErrorSuccess;
    }
    os::WinError GetInfo(const std::u16string&, os::FileInfo&) override { return 2; }
    os::WinError ListFolder(const std::u16string&, std::vector<os::FolderEntry>&) override {
        return 3;
    }
    os::WinError RemoveFile(const std::u16string&) override { return 5; }
    os::WinError CreateFolder(const std::u16string&) override { return 5; }
    os::WinError RemoveFolder(const std::u16string&) override { return 5; }

  private:
    int opens_ = 0;
};

TEST_F(ConfigLoadTest, FailedReadNamesThePathAndTheError) {
    LockedAfterFirstOpen files;
    // Replaces the file system for this test only, so no configuration has to be put on the
    // machine.
    os::ScopedArea<os::FileSystem> filesScope(files);
    EXPECT_EQ(PrepareRuleSet(kConfig, kDrives), nullptr);
    // The size check must also have written a message, whose text is left open here; the second
    // one has to carry the path and the decimal error code.
    ASSERT_EQ(debugger_.lines.size(), 2u);
    EXPECT_EQ(debugger_.lines[1],
              "W:ReadLoadFile FALSE 路径=C:\\KytSoft\\Guard_1\\config.db err = 32\r\n");
}

}  // namespace
}  // namespace kyt
