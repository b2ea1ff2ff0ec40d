// kyt_scm_supervisor ROOT NAME GENERATION WIDTH: started by StartService, one per running
// service; WIDTH is the machine's processor width, 32 or 64.
#include <cstdlib>
#include <string>

#include "platform/host/scm/supervisor/supervisor.h"
#include "platform/host/text/text_codec.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        return 2;
    }
    const std::string width = argv[4];
    if (width != "32" && width != "64") {
        return 2;
    }
    char* end = nullptr;
    const unsigned long long generation = std::strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
        return 2;
    }
    return kyt::hostscm::SuperviseService(argv[1], kyt::host::Utf8ToUtf16(argv[2]), generation,
                                          width == "64");
}
