#include <ostream>

#include "tools/kyttool/commands.h"

namespace kyt::tool {
namespace {
int NotYet(Io& io) {
    io.err << "kyttool: not built yet\n";
    return 1;
}
}  // namespace

int RunDecipher(const Args&, Io& io) { return NotYet(io); }
int RunEncipher(const Args&, Io& io) { return NotYet(io); }
int RunImage(const Args&, Io& io) { return NotYet(io); }
int RunShow(const Args&, Io& io) { return NotYet(io); }

}  // namespace kyt::tool
