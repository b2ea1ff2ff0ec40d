// The fixture of the suites that run kyttool on a config.db: a temporary installation
// folder "KytGuard" holding a config.db of the installer's empty document.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/config/stored_form.h"
#include "tools/kyttool/tests/tool_runner.h"

namespace kyt::kyttool::testing {

namespace fs = std::filesystem;

inline const std::string kEmpty =
    "<KytGuard><Settings><System>1</System><Version>3.0.0.0</Version><SysPass></SysPass>"
    "<AutoLog>1</AutoLog><SysLog>0</SysLog><ProtSelf>1</ProtSelf></Settings><Tasks></Tasks>";

class TaskToolTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kyt-task-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "KytGuard");
        config_ = (dir_ / "KytGuard" / "config.db").string();
        WriteAll(dir_ / "plain", kEmpty);
        WriteAll(config_, kyt::EncipherToText(kEmpty));
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    ToolRun Tool(const std::vector<std::string>& args) {
        return kyt::kyttool::testing::RunKyttool(dir_, args);
    }

    // `kyttool` with CONFIG inserted after the leading words; expects success.
    ToolRun Ok(std::vector<std::string> args, size_t configAt) {
        args.insert(args.begin() + static_cast<long>(configAt), config_);
        ToolRun run = Tool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }

    // config.db written at once (no kyttool run) with `tasks` in the installer's document.
    void WriteTasks(const std::string& tasks) {
        std::string document = kEmpty;
        document.insert(document.find("</Tasks>"), tasks);
        WriteAll(config_, kyt::EncipherToText(document));
    }

    // As the service reads the file: its text deciphered.
    std::string Plaintext() { return kyt::DecipherFromText(ReadAll(config_)); }

    fs::path dir_;
    std::string config_;
};

}  // namespace kyt::kyttool::testing
