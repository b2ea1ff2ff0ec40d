/*
 * Exercises the replacement of a file's whole content, in a folder made anew for each test.
 * Counting the folder's entries afterwards shows whether a temporary file was left beside the
 * target, after success and after failure.
 */
#include "platform/host/files/replace_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kyt::os::host {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = fs::temp_directory_path().string() + "/kytreplaceXXXXXX";
        // mkdtemp writes the final name into the pattern, so the string is kept as the folder's
        // path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::size_t Entries() {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
};

TEST_F(ReplaceFileTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
    const fs::path file = folder_ / "settings";
    // The unnamed stream closes at the end of the statement, so the old text is on file before the
    // replacement. Being longer, it would show a tail that was not cut off.
    std::ofstream(file, std::ios::binary) << "an older and longer text";
    EXPECT_EQ(ReplaceFile(file.string(), "new"), kErrorSuccess);
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, AFailedRenameReportsTheErrorAndRemovesTheTemporary) {
    // A folder with an entry cannot be replaced by a file.
    const fs::path target = folder_ / "taken";
    fs::create_directories(target / "inside");
    EXPECT_EQ(ReplaceFile(target.string(), "text"), kErrorAccessDenied);
    EXPECT_EQ(Entries(), 1u);
}

TEST_F(ReplaceFileTest, AnUnwritableTemporaryIsAWriteFault) {
    // The parent folder does not exist, and it is not created either.
    EXPECT_EQ(ReplaceFile((folder_ / "missing" / "file").string(), "text"), kErrorWriteFault);
    EXPECT_EQ(Entries(), 0u);
}

}  // namespace
}  // namespace kyt::os::host
