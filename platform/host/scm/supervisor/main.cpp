// kyt_scm_supervisor ROOT NAME GENERATION: started by StartService, one per running service.
#include <cstdlib>
#include <string>

#include "platform/host/process/text_codec.h"
#include "platform/host/scm/supervisor/supervisor.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    char* end = nullptr;
    const unsigned long long generation = std::strtoull(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
        return 2;
    }
    return kyt::hostscm::SuperviseService(argv[1], kyt::host::Utf8ToUtf16(argv[2]), generation);
}
