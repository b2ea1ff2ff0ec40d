// Fakes of the seam areas for unit tests of the shared code.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/seam.h"

namespace kyt::testing {

class FixedClock final : public os::Clock {
  public:
    os::LocalTime now{2024, 5, 3, 1, 13, 7, 9, 0};
    std::uint32_t ticks = 1;
    os::LocalTime Now() override { return now; }
    std::uint32_t TickCount() override { return ticks; }
};

// Captures every debugger call.
class CapturedDebugOutput final : public os::DebugOutput {
  public:
    std::vector<std::string> ansi;
    std::vector<std::u16string> wide;
    void WriteAnsi(std::string_view text) override { ansi.emplace_back(text); }
    void WriteWide(std::u16string_view text) override { wide.emplace_back(text); }
};

// Files that fail at a chosen step with a chosen code; otherwise an in-memory file.
class FaultyFiles final : public os::FileSystem {
  public:
    enum Step { kNone, kOpen, kSeek, kRead, kWrite, kSize };
    Step failAt = kNone;
    os::WinError error = os::kErrorSuccess;
    std::string content = "0123456789";
    std::vector<os::OpenMode> opens;
    std::u16string lastPath;

    os::WinError Open(const std::u16string& path, const os::OpenMode& mode,
                      std::unique_ptr<os::File>& file) override;
    os::WinError GetInfo(const std::u16string&, os::FileInfo&) override {
        return os::kErrorFileNotFound;
    }
    os::WinError ListFolder(const std::u16string&, std::vector<os::FolderEntry>&) override {
        return os::kErrorPathNotFound;
    }
    os::WinError RemoveFile(const std::u16string&) override { return os::kErrorAccessDenied; }
    os::WinError CreateFolder(const std::u16string&) override { return os::kErrorAccessDenied; }
    os::WinError RemoveFolder(const std::u16string&) override { return os::kErrorAccessDenied; }
};

// Installs the fakes for one test.
struct FakeSeam {
    FixedClock clock;
    CapturedDebugOutput debugger;
    os::ScopedArea<os::Clock> clockArea{clock};
    os::ScopedArea<os::DebugOutput> debuggerArea{debugger};
};

}  // namespace kyt::testing
