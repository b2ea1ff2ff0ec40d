/*
 * Builds the status block of one service in the style of sc.exe: a heading with the name, then one
 * aligned line per field. ServiceStatusText works only from the status passed in; small helpers
 * turn its numbers into names or hex, and Line sets each value behind a padded label.
 */
#include "tools/kythost/sc_status_text.h"

#include <cstdio>

namespace kyt::kythost {
namespace {

// Matches whole values, not bits: 0x110 fits no case and is shown as a number without a name.
const char* TypeName(std::uint32_t type) {
    switch (type) {
        case 0x1:
            return "KERNEL_DRIVER";
        case 0x2:
            return "FILE_SYSTEM_DRIVER";
        case 0x10:
            return "WIN32_OWN_PROCESS";
        case 0x20:
            return "WIN32_SHARE_PROCESS";
        default:
            return "";
    }
}

const char* StateName(std::uint32_t state) {
    constexpr const char* kNames[] = {
        "",        "STOPPED",          "START_PENDING", "STOP_PENDING",
        "RUNNING", "CONTINUE_PENDING", "PAUSE_PENDING", "PAUSED"};
    // Index 0 is a filler so that the state is its own index: 4 gives RUNNING, while 8 is out of
    // range and gives an empty name.
    return state < sizeof kNames / sizeof kNames[0] ? kNames[state] : "";
}

// Each bit is tested alone: 0x5 gives "(STOPPABLE, NOT_PAUSABLE, ACCEPTS_SHUTDOWN)".
std::string Accepts(std::uint32_t accepted) {
    std::string text = "(";
    text += (accepted & 0x1) != 0 ? "STOPPABLE" : "NOT_STOPPABLE";
    text += (accepted & 0x2) != 0 ? ", PAUSABLE" : ", NOT_PAUSABLE";
    text += (accepted & 0x4) != 0 ? ", ACCEPTS_SHUTDOWN)" : ", IGNORES_SHUTDOWN)";
    return text;
}

std::string Line(const char* field, const std::string& value) {
    char head[64];
    std::snprintf(head, sizeof head, "        %-19s: ", field);
    return head + value + "\n";
}

// 1077 becomes "1077  (0x435)".
std::string Code(std::uint32_t code) {
    char text[48];
    std::snprintf(text, sizeof text, "%u  (0x%x)", code, code);
    return text;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

}  // namespace

std::string ServiceStatusText(const std::string& name, const os::ServiceStatus& status) {
    char type[16];
    std::snprintf(type, sizeof type, "%x", status.serviceType);
    std::string text = "\nSERVICE_NAME: " + name + "\n";
    text += Line("TYPE", std::string(type) + "  " + TypeName(status.serviceType));
    text +=
        Line("STATE", std::to_string(status.currentState) + "  " + StateName(status.currentState));
    // Line's head takes 29 columns and "4  " three more, so 32 spaces put the flags under the
    // state's name.
    text += std::string(32, ' ') + Accepts(status.controlsAccepted) + "\n";
    text += Line("WIN32_EXIT_CODE", Code(status.win32ExitCode));
    text += Line("SERVICE_EXIT_CODE", Code(status.serviceSpecificExitCode));
    text += Line("CHECKPOINT", Hex(status.checkPoint));
    text += Line("WAIT_HINT", Hex(status.waitHint));
    return text;
}

}  // namespace kyt::kythost
