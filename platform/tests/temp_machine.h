// A fresh host machine in a temporary folder, made current for the test's lifetime.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/machine/machine.h"

namespace kyt::os::host {

// Owns the folder and the process-wide choice of current machine, so objects of this class should
// not overlap in lifetime.
class TempMachine {
  public:
    explicit TempMachine(const MachineOptions& options = {}) {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytmachineXXXXXX";
        root_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        // A constructor cannot return the result, so it is kept for created(), which a fixture can
        // assert in SetUp.
        created_ = CreateMachine(root_, options);
        UseMachineRoot(root_);
    }
    ~TempMachine() {
        // The root is given up before its folder is deleted, and the error_code overload keeps
        // remove_all from throwing out of the destructor.
        UseMachineRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would delete the same folder a second time.
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    WinError created() const { return created_; }
    const std::string& root() const { return root_; }
    std::string drive(char letter) const { return root_ + "/drives/" + letter; }

    // Writes a host file below the root (folders created).
    void Put(const std::string& relative, const std::string& content) const {
        std::filesystem::path path = root_ + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        // An existing file is overwritten, and the stream closes at the end of the statement, so
        // the content can be read right after.
        std::ofstream(path, std::ios::binary) << content;
    }
    // A missing file gives an empty string, just like an empty one; Exists tells them apart.
    std::string Get(const std::string& relative) const {
        std::ifstream in(root_ + "/" + relative, std::ios::binary);
        std::string content;
        char c;
        // get takes every byte, so blanks and line ends are kept.
        while (in.get(c)) {
            content += c;
        }
        return content;
    }
    bool Exists(const std::string& relative) const {
        // Links are not followed, so a link whose target is gone still counts as existing.
        return std::filesystem::exists(std::filesystem::symlink_status(root_ + "/" + relative));
    }

  private:
    std::string root_;
    WinError created_ = kErrorSuccess;
};

}  // namespace kyt::os::host
