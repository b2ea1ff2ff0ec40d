// A fresh temporary folder per test, removed afterwards, with a registry file path inside.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/store_file.h"
#include "platform/host/registry/value_data.h"

namespace kyt::hostreg::test {

class TempRoot : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this has to be a writable string.
        // Afterwards it holds the real folder path.
        std::string pattern = (std::filesystem::temp_directory_path() / "kytreg.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        file_ = Registry::FileUnderRoot(root_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the teardown.
        std::filesystem::remove_all(root_, ignored);
    }

    // Doesn't pass on whether the file exists; a test that cares has to ask the file system.
    std::string ReadFile() const {
        std::string content;
        bool exists = false;
        EXPECT_EQ(ReadStoreFile(file_, content, exists), kOk);
        return content;
    }
    void WriteFile(const std::string& text) const {
        // The stream is a temporary, so it is flushed and closed at the end of the statement and
        // the next read sees the whole text. Binary mode keeps line ends as given.
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    }

    static Key Hklm(bool program32 = false) { return RootKey(Hive::LocalMachine, program32); }

    // Reads a whole value through the two-call protocol of RegQueryValueEx.
    static Status Query(Registry& reg, const Key& key, std::u16string_view name,
                        std::uint32_t& type, Bytes& data) {
        std::uint32_t size = 0;
        // The null buffer asks just for type and size. In the second call the same variable tells
        // how much room the buffer has.
        const Status sized = reg.QueryValue(key, name, &type, nullptr, &size);
        if (sized != kOk) {
            return sized;
        }
        data.assign(size, 0);
        return reg.QueryValue(key, name, &type, data.data(), &size);
    }

    static Status SetSz(Registry& reg, const Key& key, std::u16string_view name,
                        std::u16string_view text) {
        // The bytes include the terminator, so "x" is stored as 4 bytes.
        const Bytes data = SzBytes(text);
        return reg.SetValue(key, name, kRegSz, data.data(),
                            static_cast<std::uint32_t>(data.size()));
    }

    std::string root_;
    std::string file_;
};

}  // namespace kyt::hostreg::test
