/*
 * Hands the process's arguments to Main and returns its exit status.
 */
#include "tools/kythost/commands.h"

int main(int argc, char** argv) {
    return kyt::kythost::Main(argc, argv);
}
