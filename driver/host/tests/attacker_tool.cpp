// What the shell cannot do for the end-to-end tests' attacker:
//   kyt_filter_attacker exchange A B   renameat2(A, B, RENAME_EXCHANGE)
// Prints nothing on success; on failure the error ("Permission denied") and exit status 1.
#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "exchange") {
        std::fprintf(stderr, "usage: kyt_filter_attacker exchange A B\n");
        return 2;
    }
    if (renameat2(AT_FDCWD, argv[2], AT_FDCWD, argv[3], RENAME_EXCHANGE) != 0) {
        std::fprintf(stderr, "exchange: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
