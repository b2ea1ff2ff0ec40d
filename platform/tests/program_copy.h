// A copy of a test program that any account may run. The build tree may lie where only
// its owner can enter (a checkout in root's home folder, mode 700), so a test that runs a
// program as another user runs this copy, kept in a folder of its own under the temporary
// folder and removed with the object.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace kyt::testing {

class ProgramCopy {
  public:
    explicit ProgramCopy(const std::string& program) {
        namespace fs = std::filesystem;
        std::string pattern = fs::temp_directory_path().string() + "/kytprogramXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        folder_ = pattern;
        const std::string target = folder_ + "/" + fs::path(program).filename().string();
        std::error_code error;
        // Modes set outright: the umask of whoever runs the tests must not narrow them.
        if (chmod(folder_.c_str(), 0755) == 0 && fs::copy_file(program, target, error) &&
            chmod(target.c_str(), 0755) == 0) {
            path_ = target;
        }
    }
    ~ProgramCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    // The copy's path; empty when it could not be made.
    const std::string& path() const { return path_; }

  private:
    std::string folder_;
    std::string path_;
};

}  // namespace kyt::testing
