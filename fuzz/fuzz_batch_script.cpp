// Any bytes as a batch file, run over an in-memory drive C: with a few files; loops end
// through the cancellation hook after a fixed number of lines.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "platform/host/batch/batch_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::set<std::string> files = {"C/a.txt", "C/Uninstall.exe", "C/Uninstall.BAT"};
    long lines = 0;
    kyt::host::BatchHost host;
    host.resolve = [](const std::u16string& path) -> std::optional<std::string> {
        if (path.size() < 3 || path[0] != u'C') {
            return std::nullopt;
        }
        std::string host = "C/";
        for (size_t i = 3; i < path.size(); ++i) {
            host += static_cast<char>(path[i] & 0x7F);  // a small name space is enough here
        }
        return host;
    };
    host.exists = [&](const std::string& path) { return files.count(path) != 0; };
    host.remove = [&](const std::string& path, bool) -> uint32_t {
        if (path == "C/Uninstall.exe") {
            return 5;
        }
        return files.erase(path) != 0 ? 0 : 2;
    };
    host.output = [](std::u16string_view) {};
    host.cancelled = [&] { return ++lines > 10000; };
    std::string script(reinterpret_cast<const char*>(data), size);
    kyt::host::RunBatchScript(script, {u"C:\\Uninstall.BAT", u"C:\\", {}}, host);
    return 0;
}
