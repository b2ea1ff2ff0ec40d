// kyttool password over the real binary: the stored form, --clear, refused input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "admin/password.h"
#include "common/config/config_document.h"
#include "common/config/config_reader.h"
#include "tools/kyttool/tests/task_fixture.h"
#include "tools/kyttool/tests/tool_runner.h"

namespace {

using kyt::kyttool::testing::kEmpty;
using kyt::kyttool::testing::ReadAll;
using kyt::kyttool::testing::ToolRun;
using kyt::kyttool::testing::WriteAll;

// Passwords go in through stdin, which Run fills from a file. SysPass reads the stored form back
// out of the config, so the tests judge what was written rather than what was printed.
class PasswordToolTest : public kyt::kyttool::testing::TaskToolTest {
  protected:
    ToolRun Run(const std::vector<std::string>& args, const std::string& input) {
        WriteAll(dir_ / "stdin", input);
        return kyt::kyttool::testing::RunKyttool(dir_, args, (dir_ / "stdin").string());
    }
    std::string SysPass() {
        return kyt::ParseConfigDocument(Plaintext()).settings[kyt::SettingElement::SysPass];
    }
};

TEST_F(PasswordToolTest, StoresAHashAndClearsIt) {
    // Only the first line is the password, without its CR LF; the two CheckPassword calls below
    // prove both halves of that.
    const ToolRun set = Run({"password", config_}, "管理 pw1\r\nsecond line\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The password may not be echoed on either stream.
    EXPECT_EQ((set.out + set.err).find("pw1"), std::string::npos);
    const std::string stored = SysPass();
    // rfind with position 0 looks at the start only, so this is a prefix test.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
    EXPECT_TRUE(kyt::admin::CheckPassword(stored, "管理 pw1"));
    EXPECT_FALSE(kyt::admin::CheckPassword(stored, "second line"));

    const ToolRun cleared = Run({"password", config_, "--clear"}, "");
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_EQ(SysPass(), "");
    // Setting and clearing together must leave no other change in the document.
    EXPECT_EQ(Plaintext(), kEmpty);
}

TEST_F(PasswordToolTest, RefusedInputWritesNothing) {
    const std::string before = ReadAll(config_);
    // In order: no config, no input at all, an empty line, invalid UTF-8, an unknown option, and
    // --clear without a config.
    const struct {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"password"}, "pw\n"},
        {{"password", config_}, ""},
        {{"password", config_}, "\n"},
        {{"password", config_}, "\xFF\xFE\n"},
        {{"password", config_, "--keep"}, "pw\n"},
        {{"password", "--clear"}, ""},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args, c.input);
        EXPECT_EQ(run.exitCode, 2) << c.args.size() << run.err;
        EXPECT_NE(run.err.find("usage: kyttool password"), std::string::npos) << run.err;
        EXPECT_EQ(ReadAll(config_), before);
    }
    // The refusal must not leave a new file beside the config either.
    EXPECT_FALSE(std::filesystem::exists(config_ + ".kyttool-new"));
}

}  // namespace
