#include <ostream>

#include "tools/kyttool/commands.h"

namespace kyt::tool {

int RunScenario(const Args&, Io& io) {
    io.err << "kyttool: scenario is not built yet\n";
    return 1;
}

}  // namespace kyt::tool
