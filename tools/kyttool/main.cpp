#include "tools/kyttool/commands.h"

int main(int argc, char** argv) {
    return kyt::tool::Main(argc, argv);
}
