/*
 * Asks on standard error, which keeps the prompt out of redirected output, and reads the answer
 * from standard input byte by byte.
 */
#include "platform/host/terminal_prompt.h"

#include <unistd.h>

#include <cstdio>

namespace kyt::os::host {

bool StdinIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

bool AskLine(const std::string& prompt, std::string& line) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    line.clear();
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        line += static_cast<char>(c);
    }
    // A last line without a newline still counts as an answer.
    return !line.empty();
}

}  // namespace kyt::os::host
