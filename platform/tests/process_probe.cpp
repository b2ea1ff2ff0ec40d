// A program of the host machine for the processes tests. Programs get no arguments, so
// what it does follows from its file name:
//   Sleeper*   waits until it is terminated (at most a minute)
//   Probe*     writes "<its path>.txt": "admin=A debug=D wow64=W" and its module path
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/utf8.h"

namespace {

using namespace kyt::os;

int Probe(const std::u16string& self) {
    bool wow64 = false;
    SystemProcesses().IsWow64Process(wow64);
    std::string text =
        "admin=" + std::to_string(SystemProcesses().IsAdministrator() ? 1 : 0) +
        " debug=" + std::to_string(SystemProcesses().EnablePrivilege(u"SeDebugPrivilege")) +
        " wow64=" + std::to_string(wow64 ? 1 : 0) + "\n" + Utf16ToUtf8(self);
    std::unique_ptr<File> file;
    if (Files().Open(self + u".txt", {kAccessWrite, kShareNone, Disposition::kCreateAlways},
                     file) != kErrorSuccess) {
        return 2;
    }
    std::uint32_t written = 0;
    return file->Write(text.data(), static_cast<std::uint32_t>(text.size()), written) ==
                   kErrorSuccess
               ? 0
               : 3;
}

}  // namespace

int main() {
    std::u16string self;
    if (SystemProcesses().ModulePath(self) != kErrorSuccess) {
        return 1;
    }
    std::u16string name = self.substr(self.find_last_of(u'\\') + 1);
    if (name.rfind(u"Probe", 0) == 0) {
        return Probe(self);
    }
    for (int i = 0; i < 600; ++i) {
        ::usleep(100 * 1000);
    }
    return 4;
}
