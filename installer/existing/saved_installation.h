// The files of a found installation that an upgrade replaces, read into memory once its
// programs have stopped, so that an upgrade that fails at any step puts the old
// installation back and starts it again: the machine keeps a product that runs.
#pragma once

#include <string>
#include <vector>

namespace kyt::installer {

class SavedInstallation {
  public:
    // Reads the console, the service program, the uninstaller and config.db of
    // `installDir`, the installation record `recordPath` and the driver file in the real
    // drivers folder. A file that cannot be read is not kept.
    void Read(const std::u16string& installDir, const std::u16string& recordPath);

    // Said before a kept file is written over: Restore puts back only what was replaced.
    void Replacing(const std::u16string& path);
    void ReplacingDriver();

    // Puts one kept file back at once (after a step whose failure the installation goes
    // on after); nothing when the file was not kept.
    void PutBack(const std::u16string& path);

    // After a failed upgrade: every replaced file written back, then the application
    // service started, which registers the driver service again when it is missing. Does
    // nothing without a Read, and nothing a second time.
    void Restore();

  private:
    struct Kept {
        std::u16string path;
        bool driver = false;  // in the real system folder
        bool replaced = false;
        std::string bytes;
    };
    void Keep(const std::u16string& path, bool driver);
    static void WriteBack(const Kept& kept);

    std::vector<Kept> kept_;
    bool active_ = false;
};

}  // namespace kyt::installer
