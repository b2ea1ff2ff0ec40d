// The service's rule-set image against the driver core that reads it: a config.db built
// by the writer goes through BuildRuleSetImage, is sent as command 0 to the core's port
// handler, and the core's decisions show that both ends agree on every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/config/config_writer.h"
#include "common/config/protection_config.h"
#include "common/config/stored_form.h"
#include "driver/core/core.h"
#include "driver/core/tests/fake_services.h"
#include "service/rule_set_image.h"
#include "service/tests/config_tasks.h"
#include "service/tests/recording_debugger.h"

namespace kyt {
namespace {

using core::OperationKind;

const std::string kC = "\\Device\\HarddiskVolume2";
const std::string kD = "\\Device\\HarddiskVolume3";

using test::kDrives;
using test::Task;

// Runs both ends in one process: Send loads a document into the core, then Denied and Status ask
// the core what it made of it. The debugger fake is declared before the scope that refers to it,
// so it is destroyed after it.
class CoreCrossCheck : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(core::InitDriverState(&state_, &fake_)); }
    void TearDown() override {
        // The tables must go back before the count is read; zero live blocks then shows that each
        // load freed what it took through the fake services.
        core::ReleaseAllTables(state_);
        EXPECT_EQ(fake_.LiveBlocks(), 0u);
    }

    // The document as the service would send it: a whole command-0 message.
    void Send(const ConfigDocument& document) {
        const auto image =
            BuildRuleSetImage(EncipherToText(BuildConfigDocument(document)), kDrives);
        ASSERT_NE(image, nullptr);
        const std::string_view payload = ImageBytes(*image);
        std::vector<uint8_t> message(wire::kHeaderBytes + payload.size(), 0);
        const wire::ControlMessageHeader header{wire::CMD_LOAD_RULE_SET,
                                                static_cast<int32_t>(wire::kHeaderBytes),
                                                static_cast<int32_t>(payload.size())};
        std::memcpy(message.data(), &header, sizeof header);
        std::memcpy(message.data() + wire::kHeaderBytes, payload.data(), payload.size());
        uint32_t returned = 0;
        ASSERT_EQ(core::OnMessage(state_, message.data(), static_cast<uint32_t>(message.size()),
                                  nullptr, 0, &returned),
                  wire::kStatusSuccess);
        // The message is accepted first and its rules are put to use by this second call; both are
        // made here so that Denied and Status see the outcome of the whole load.
        core::ApplyPendingRuleSet(state_);
    }

    bool Denied(const std::string& path, OperationKind kind) {
        // The length is cast to 16 bits, so a path must stay below 65536 bytes. The longest one
        // asked here has 1024 + 127 + 2 = 1153.
        return core::IsDenied(state_, core::Text{path.data(), static_cast<uint16_t>(path.size())},
                              kind);
    }

    core::CoreStatus Status() {
        core::CoreStatus status{};
        core::GetCoreStatus(state_, &status);
        return status;
    }

    test::RecordingDebugger debugger_;
    os::ScopedArea<os::DebugOutput> scope_{debugger_};
    core::test::FakeServices fake_;
    core::DriverState state_{};
};

TEST_F(CoreCrossCheck, SettingsReachTheDriverInTheirOwnBytes) {
    ConfigSettings settings = InstallerSettings();
    // AutoLog and SysLog get different values, as do System and ProtSelf, so an exchange within
    // either pair fails the checks below. AutoLog shows up as recordingEnabled and SysLog as
    // skipExplorerRecords.
    settings[SettingElement::System] = "1";
    settings[SettingElement::AutoLog] = "0";
    settings[SettingElement::SysLog] = "1";
    settings[SettingElement::ProtSelf] = "0";
    Send({settings, {}});
    const core::CoreStatus status = Status();
    EXPECT_EQ(status.protectionEnabled, 1);
    EXPECT_EQ(status.recordingEnabled, 0);
    EXPECT_EQ(status.skipExplorerRecords, 1);
    EXPECT_EQ(status.selfGuardEnabled, 0);
    EXPECT_EQ(status.ruleCount, 0);
}

// Each prohibition of the file must land on the driver's kind of the same name.
TEST_F(CoreCrossCheck, EachProhibitionForbidsItsOwnKind) {
    const OperationKind kinds[kProtectedKindCount] = {
        core::kKindRead,    core::kKindModify, core::kKindDelete,
        core::kKindExecute, core::kKindCreate, core::kKindRename,
    };
    std::vector<ConfigTask> tasks;
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        // One digit is set per task, and its place must follow the order of kinds above: i = 1
        // gives "010000" for C:\k1\, which forbids modifying and nothing else.
        std::string deny(kProtectedKindCount, '0');
        deny[i] = '1';
        tasks.push_back(Task("C:\\k" + std::to_string(i) + "\\", deny));
    }
    Send({InstallerSettings(), tasks});
    ASSERT_EQ(Status().ruleCount, 6);
    for (size_t i = 0; i < kProtectedKindCount; ++i) {
        const std::string inside = kC + "\\k" + std::to_string(i) + "\\a.html\\";
        // All 36 pairs are asked: the six with i == j must be denied, the other 30 allowed.
        for (size_t j = 0; j < kProtectedKindCount; ++j)
            EXPECT_EQ(Denied(inside, kinds[j]), i == j) << "rule " << i << " kind " << j;
    }
}

TEST_F(CoreCrossCheck, ExceptionsFilesAndSkippedTasksAsTheDriverSeesThem) {
    ConfigTask page = Task("D:\\site\\index.html", "010000");
    page[TaskElement::File] = "1";
    ConfigTask off = Task("C:\\off\\", "111111");
    off[TaskElement::Enabled] = "0";
    // Four tasks give three rules, as the disabled one is left out. For wwwroot the digits
    // "011011" forbid modify, delete, create and rename, while "010010" lets the two exception
    // folders off modify and create only.
    const std::vector<ConfigTask> tasks = {
        off,
        Task("C:\\wwwroot\\", "011011", "C:\\wwwroot\\upload\\||C:\\wwwroot\\cache\\", "010010"),
        page,
        // Forbidden reading drops the exceptions: the upload folder is not spared.
        Task("C:\\secret\\", "110000", "C:\\secret\\upload\\", "111111"),
    };
    Send({InstallerSettings(), tasks});
    ASSERT_EQ(Status().ruleCount, 3);

    EXPECT_FALSE(Denied(kC + "\\off\\a.txt\\", core::kKindModify));
    const std::string web = kC + "\\wwwroot\\";
    EXPECT_TRUE(Denied(web + "index.html\\", core::kKindModify));
    EXPECT_TRUE(Denied(web + "index.html\\", core::kKindDelete));
    EXPECT_TRUE(Denied(web + "new.html\\", core::kKindCreate));
    EXPECT_FALSE(Denied(web + "index.html\\", core::kKindRead));
    EXPECT_FALSE(Denied(web + "upload\\a.jpg\\", core::kKindModify));
    EXPECT_FALSE(Denied(web + "cache\\b.jpg\\", core::kKindCreate));
    // The rule forbids delete and its digit in "010010" is 0, so the exception does not lift it;
    // the same holds for rename.
    EXPECT_TRUE(Denied(web + "upload\\a.jpg\\", core::kKindDelete));
    EXPECT_TRUE(Denied(web + "upload\\a.jpg\\", core::kKindRename));

    EXPECT_TRUE(Denied(kD + "\\site\\index.html\\", core::kKindModify));
    EXPECT_FALSE(Denied(kD + "\\site\\other.html\\", core::kKindModify));

    EXPECT_TRUE(Denied(kC + "\\secret\\upload\\x\\", core::kKindRead));
    EXPECT_TRUE(Denied(kC + "\\secret\\upload\\x\\", core::kKindModify));
}

TEST_F(CoreCrossCheck, SixtyFourRulesAndFullFieldsAreKeptWhole) {
    // With the long path put in front, 71 tasks are written. The 64 kept are that one and t0 to
    // t62, so t63 is the first to fall out.
    std::vector<ConfigTask> tasks;
    for (int i = 0; i < 70; ++i)
        tasks.push_back(Task("C:\\t" + std::to_string(i) + "\\", "010000"));
    // A path that fills the 1,024-byte field exactly and an exception that fills its
    // 128 bytes (an exception is any text found in the path, not only a drive path).
    const std::string longPath = "C:" + std::string(1024 - kC.size() - 1, 'p') + "\\";
    const std::string longException = "\\" + std::string(126, 'e') + "\\";
    tasks.insert(tasks.begin(), Task(longPath, "010000", longException, "010000"));
    Send({InstallerSettings(), tasks});
    ASSERT_EQ(Status().ruleCount, 64);
    const std::string full = kC + longPath.substr(2);
    ASSERT_EQ(full.size(), 1024u);
    EXPECT_TRUE(Denied(full + "a\\", core::kKindModify));
    // The path already ends in the backslash that opens the exception, so that first byte is
    // dropped here; the joined path then holds all 128 bytes of the exception.
    EXPECT_FALSE(Denied(full + longException.substr(1) + "a\\", core::kKindModify));
    // Here an 'a' stands where the exception has its closing backslash. Only 127 of its 128 bytes
    // match, so an exception that lost its last byte on the way would spare this path and fail the
    // check.
    EXPECT_TRUE(Denied(full + longException.substr(1, 126) + "a\\", core::kKindModify));
    EXPECT_TRUE(Denied(kC + "\\t62\\a\\", core::kKindModify));   // the 64th rule
    EXPECT_FALSE(Denied(kC + "\\t63\\a\\", core::kKindModify));  // the 65th is not sent
}

}  // namespace
}  // namespace kyt
