// kyttool image FILE [--drive D:=DEVICE ...]: the RuleSetImage the service would send
// for FILE with that drive map, raw on stdout; the debugger texts of the build go to
// stderr as UTF-8. Exit 1 when the service would send nothing, 2 for bad arguments.
#include <ostream>

#include "common/text.h"
#include "platform/debug_output.h"
#include "service/device_path.h"
#include "service/rule_set_image.h"
#include "tools/kyttool/commands.h"
#include "tools/kyttool/config_tool.h"

namespace kyt::tool {
namespace {

constexpr const char* kUsage = "usage: kyttool image FILE [--drive D:=DEVICE ...]\n";

// Debugger lines of the build, shown on stderr.
class StderrDebugger : public os::DebugOutput {
  public:
    explicit StderrDebugger(std::ostream& err) : err_(err) {}
    void WriteAnsi(std::string_view text) override { err_ << Utf8From936(text); }
    void WriteWide(std::u16string_view text) override { err_ << WideToUtf8(text); }

  private:
    std::ostream& err_;
};

// "D:=\Device\HarddiskVolume3" -> map[device] = drive; a repeated device keeps the last drive.
bool AddDrive(const std::string& pair, DeviceDriveMap& map, Io& io) {
    const size_t eq = pair.find('=');
    std::string drive;
    std::string device;
    if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size() ||
        !Utf8To936(pair.substr(0, eq), drive) || !Utf8To936(pair.substr(eq + 1), device)) {
        io.err << "kyttool: bad drive '" << pair << "' (expected D:=DEVICE)\n";
        return false;
    }
    map[device] = drive;
    return true;
}

bool ParseArgs(const Args& args, std::string& file, DeviceDriveMap& map, Io& io) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--drive" && i + 1 < args.size()) {
            if (!AddDrive(args[++i], map, io))
                return false;
        } else if (file.empty() && !args[i].empty() && args[i].rfind("--", 0) != 0) {
            file = args[i];
        } else {
            io.err << kUsage;
            return false;
        }
    }
    if (file.empty())
        io.err << kUsage;
    return !file.empty();
}

}  // namespace

int RunImage(const Args& args, Io& io) {
    std::string file;
    DeviceDriveMap map;
    if (!ParseArgs(args, file, map, io))
        return 2;
    std::string bytes;
    std::string reason;
    if (!ReadHostFile(file, bytes, reason))
        return Fail(io, reason);
    if (bytes.empty())
        return Fail(io, file + " is empty");

    StderrDebugger debugger(io.err);
    os::ScopedArea<os::DebugOutput> scope(debugger);
    const auto image = BuildRuleSetImage(bytes, map);
    if (!image)
        return Fail(io, "the service would send nothing for " + file);
    UseBinaryStdout();
    io.out << ImageBytes(*image);
    return FinishOutput(io);
}

}  // namespace kyt::tool
