// config.db loaded and saved through the file seam on a temporary host machine.
#include "admin/config_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "common/config/config_writer.h"
#include "common/config/stored_form.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/sleep.h"
#include "platform/tests/temp_machine.h"

namespace kyt::admin {
namespace {

// One file under two names: the Windows path given to the code under test, and its place below the
// temporary machine's root, used to look at the file directly.
const std::u16string kConfig = u"C:\\KytSoft\\config.db";
const char kHostConfig[] = "drives/C/KytSoft/config.db";

// The real file system, with writes refused for files whose path ends in ".new".
class RefusingWrites : public os::FileSystem {
  public:
    // Passes everything on to the real file except Write.
    class Broken : public os::File {
      public:
        explicit Broken(std::unique_ptr<os::File> real) : real_(std::move(real)) {}
        os::WinError Seek(std::int64_t d, os::SeekOrigin o, std::uint64_t* p) override {
            return real_->Seek(d, o, p);
        }
        os::WinError Read(void* b, std::uint32_t s, std::uint32_t& r) override {
            return real_->Read(b, s, r);
        }
        os::WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) override {
            // The half that is written really lands in the temporary, so the test can tell that a
            // started file is removed. The real result is dropped, and `written` reports the short
            // count.
            real_->Write(data, size / 2, written);  // half, then the disk is full
            return os::kErrorDiskFull;
        }
        os::WinError Size(std::uint64_t& s) override { return real_->Size(s); }

      private:
        std::unique_ptr<os::File> real_;
    };

    os::WinError Open(const std::u16string& path, const os::OpenMode& mode,
                      std::unique_ptr<os::File>& file) override {
        // Opened for real first and wrapped only on success, so errors such as a missing folder
        // come through unchanged. The length test keeps the subtraction below from wrapping around
        // on short paths.
        const os::WinError error = real_.Open(path, mode, file);
        if (error == os::kErrorSuccess && path.size() > 4 &&
            path.substr(path.size() - 4) == u".new")
            file = std::make_unique<Broken>(std::move(file));
        return error;
    }
    os::WinError GetInfo(const std::u16string& p, os::FileInfo& i) override {
        return real_.GetInfo(p, i);
    }
    os::WinError ListFolder(const std::u16string& p, std::vector<os::FolderEntry>& e) override {
        return real_.ListFolder(p, e);
    }
    os::WinError RemoveFile(const std::u16string& p) override { return real_.RemoveFile(p); }
    os::WinError CreateFolder(const std::u16string& p) override { return real_.CreateFolder(p); }
    os::WinError RemoveFolder(const std::u16string& p) override { return real_.RemoveFolder(p); }

  private:
    // The default implementation, not the one a ScopedArea puts in place; otherwise forwarded
    // calls would come back to this object.
    os::FileSystem& real_ = os::DefaultArea<os::FileSystem>();
};

// Refuses the first `refusals` moves as a target held open by the service is refused.
class RefusingMoves : public os::FileReplace {
  public:
    explicit RefusingMoves(int refusals) : left_(refusals) {}
    os::WinError MoveOver(const std::u16string& from, const std::u16string& to) override {
        // With refusals = 3, left_ is 3, 2 and 1 on the first three calls, which are refused; the
        // fourth sees 0 and goes through.
        if (left_-- > 0)
            return os::kErrorSharingViolation;
        return os::DefaultArea<os::FileReplace>().MoveOver(from, to);
    }

  private:
    int left_;
};

// Adds up the requested time instead of waiting, so tests with retries run at once and can check
// the total.
class CountingSleeps : public os::Sleeper {
  public:
    void Sleep(std::uint32_t milliseconds) override { slept += milliseconds; }
    std::uint32_t slept = 0;
};

class ConfigStoreTest : public testing::Test {
  protected:
    // Each test starts with a valid stored config.db holding one enabled task; old_ keeps the same
    // document for Changed() to start from.
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        ConfigTask task;
        task[TaskElement::Enabled] = "1";
        task[TaskElement::MainPath] = "C:\\web";
        old_ = {InstallerSettings(), {task}};
        machine_.Put(kHostConfig, EncipherToText(BuildConfigDocument(old_)));
        // An older file: a save never waits for a new second on its account.
        const std::string host = machine_.root() + "/" + kHostConfig;
        std::filesystem::last_write_time(
            host, std::filesystem::last_write_time(host) - std::chrono::seconds(5));
    }

    // The modification time of config.db, in whole seconds.
    std::chrono::seconds StampSecond() const {
        return std::chrono::floor<std::chrono::seconds>(
                   std::filesystem::last_write_time(machine_.root() + "/" + kHostConfig))
            .time_since_epoch();
    }

    // Differs from old_ in both the settings and the tasks, so a file or a loaded document shows
    // plainly which of the two it holds.
    ConfigDocument Changed() const {
        ConfigDocument doc = old_;
        doc.tasks.clear();
        doc.settings[SettingElement::System] = "0";
        return doc;
    }

    os::host::TempMachine machine_;
    ConfigDocument old_;
};

TEST_F(ConfigStoreTest, SaveThenLoadGivesTheDocumentInTheStoredForm) {
    const ConfigDocument changed = Changed();
    ASSERT_EQ(SaveConfig(kConfig, changed), StoreError::None);
    // Compares the exact stored text first; loading alone would not notice a file written in
    // another form that LoadConfig also reads.
    EXPECT_EQ(machine_.Get(kHostConfig), EncipherToText(BuildConfigDocument(changed)));
    EXPECT_FALSE(machine_.Exists(std::string(kHostConfig) + ".new"));
    ConfigDocument loaded;
    ASSERT_EQ(LoadConfig(kConfig, loaded), StoreError::None);
    EXPECT_EQ(loaded.settings, changed.settings);
    EXPECT_TRUE(loaded.tasks.empty());
}

// Takes a save through three failures: a write that stops halfway, a move that is refused on every
// try, and a folder that does not exist. After the first two, the old bytes must still be there
// and the ".new" file gone.
TEST_F(ConfigStoreTest, FailedSaveLeavesTheOldFileAndNoTemporary) {
    const std::string before = machine_.Get(kHostConfig);
    {
        RefusingWrites files;
        os::ScopedArea<os::FileSystem> scope(files);
        EXPECT_EQ(SaveConfig(kConfig, Changed()), StoreError::WriteFailed);
    }
    EXPECT_EQ(machine_.Get(kHostConfig), before);
    EXPECT_FALSE(machine_.Exists(std::string(kHostConfig) + ".new"));
    CountingSleeps sleeps;
    os::ScopedArea<os::Sleeper> sleepScope(sleeps);
    {
        // Far more refusals than the save is expected to sit through, so it has to give up by
        // itself.
        RefusingMoves moves(1000);
        os::ScopedArea<os::FileReplace> scope(moves);
        EXPECT_EQ(SaveConfig(kConfig, Changed()), StoreError::WriteFailed);
    }
    // Shows that the save waited and tried the move again before it reported the failure.
    EXPECT_GT(sleeps.slept, 0u);
    EXPECT_EQ(machine_.Get(kHostConfig), before);
    EXPECT_FALSE(machine_.Exists(std::string(kHostConfig) + ".new"));
    EXPECT_EQ(SaveConfig(u"C:\\NoSuchFolder\\config.db", Changed()), StoreError::WriteFailed);
}

TEST_F(ConfigStoreTest, MoveMeetingTheServicesReadIsTriedAgain) {
    CountingSleeps sleeps;
    os::ScopedArea<os::Sleeper> sleepScope(sleeps);
    RefusingMoves moves(3);
    os::ScopedArea<os::FileReplace> scope(moves);
    ASSERT_EQ(SaveConfig(kConfig, Changed()), StoreError::None);
    EXPECT_EQ(machine_.Get(kHostConfig), EncipherToText(BuildConfigDocument(Changed())));
    // Three refusals cost 150 ms in all, 50 ms each on average. A change to the pauses in
    // SaveConfig must be matched here. The file's stamp was set back in SetUp, so no wait for a
    // new second is added to the sum.
    EXPECT_EQ(sleeps.slept, 150u);
}

TEST_F(ConfigStoreTest, EachSaveIsStampedInASecondOfItsOwn) {
    // The service tells files apart by their modification second only: two quick saves
    // must not share one, or the second may never be read.
    ConfigDocument doc = Changed();
    // SetUp put this stamp five seconds back, so the first save gets a different second without
    // waiting; the later two are the ones that test the rule.
    std::chrono::seconds last = StampSecond();
    // No CountingSleeps in this test: the saves have to let real time pass to reach a new second.
    // The flag alternates, so each save also differs in content from the one before.
    for (const char* flag : {"1", "0", "1"}) {
        doc.settings[SettingElement::AutoLog] = flag;
        ASSERT_EQ(SaveConfig(kConfig, doc), StoreError::None);
        const std::chrono::seconds now = StampSecond();
        EXPECT_NE(now, last) << flag;
        last = now;
    }
    ConfigDocument loaded;
    ASSERT_EQ(LoadConfig(kConfig, loaded), StoreError::None);
    EXPECT_EQ(loaded.settings, doc.settings);
}

TEST_F(ConfigStoreTest, LoadTellsMissingFromNotAConfigAndKeepsTheOutput) {
    // Filled beforehand, so the check at the end can tell whether a failed load wrote to it.
    ConfigDocument out = Changed();
    EXPECT_EQ(LoadConfig(u"C:\\KytSoft\\none.db", out), StoreError::Missing);
    EXPECT_EQ(LoadConfig(u"C:\\Nowhere\\config.db", out), StoreError::Missing);
    // Three ways not to be a config: an empty file, a text that is not hex, and a properly
    // enciphered text whose content is not a config document.
    for (const std::string& content :
         {std::string(), std::string("not hex at all"), EncipherToText("<Other>")}) {
        machine_.Put(kHostConfig, content);
        EXPECT_EQ(LoadConfig(kConfig, out), StoreError::NotAConfig) << content;
    }
    EXPECT_EQ(out.settings, Changed().settings);
    // Putting a file inside folder.db makes folder.db itself a folder. The path then exists but
    // cannot be read as a file, which must be told apart from Missing and NotAConfig.
    machine_.Put("drives/C/KytSoft/folder.db/x", "");
    EXPECT_EQ(LoadConfig(u"C:\\KytSoft\\folder.db", out), StoreError::Unreadable);
}

}  // namespace
}  // namespace kyt::admin
