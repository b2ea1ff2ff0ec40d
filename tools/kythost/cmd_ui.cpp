// kythost ui: drives the windows of the machine's programs, as a person at the screen
// would. Output fields are tab-separated, texts kept to one line ("\t", "\n", ...):
//   ui list                      ID  PID  PROGRAM  TITLE   (one line per open window)
//   ui controls ID               NAME  KIND  X  Y  WIDTH  HEIGHT  STATES  TEXT
//                                (KIND button|edit|label|option|checkbox|list|listrow|...;
//                                STATES comma-separated in this order: enabled|disabled,
//                                visible|hidden, then readonly for a read-only edit and
//                                selected for a selected option, check box or list row; a
//                                list's rows follow it as LIST.1, LIST.2, ..., their text
//                                the cells joined by " | "; a password shows as '●'s)
//   ui click ID NAME             a press and release at the control's centre
//   ui type ID NAME TEXT         replaces an edit's text as typing would ("textchanged")
//   ui select ID LIST N          selects row N (from 1) of a list as a click on it would
//   ui drop ID WINPATH...        files dropped onto the window
//   ui shot ID FILE.png          the window as drawn now
//   ui close ID                  the system close command
//   ui wait [--timeout SECONDS] PROGRAM   waits for a window of the program, prints its id
// Errors: exit 1 and "kythost: ui VERB: error CODE: TEXT" — 1400 no such window, 1168 no
// such control, 87 a control of another kind or a row the list does not have, 5 a
// read-only or disabled edit typed into, a disabled list or a drop onto a window that takes
// none, 1460 no answer or no window in time.
#include <chrono>
#include <fstream>
#include <ostream>
#include <thread>

#include "kit/host/automation/ui_client.h"
#include "kit/host/automation/ui_registry.h"
#include "platform/host/machine/ascii_case.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"

namespace kyt::kythost {
namespace {

constexpr const char* kUsage =
    "ui list | controls ID | click ID NAME | type ID NAME TEXT | select ID LIST N | "
    "drop ID WINPATH... | shot ID FILE.png | close ID | wait [--timeout SECONDS] PROGRAM";
constexpr int kCallTimeoutMs = 30000;
constexpr std::size_t kControlFields = 8;

bool ParseCount(const std::string& text, uint32_t& value, uint32_t limit) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > limit) {
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

int ListWindows(Context& context) {
    for (const kit::host::UiWindowRecord& w : kit::host::ListUiWindows(context.root)) {
        context.io.out << w.id << "\t" << w.pid << "\t" << OneLine(w.program) << "\t"
                       << OneLine(w.title) << "\n";
    }
    return 0;
}

int PrintControls(Context& context, const std::string& body) {
    std::vector<std::string> fields;
    if (!kit::host::ParseUiWords(body, fields) || fields.size() % kControlFields != 0) {
        return Fail(context, "ui controls", 13);
    }
    for (std::size_t at = 0; at < fields.size(); at += kControlFields) {
        for (std::size_t i = 0; i < kControlFields; ++i) {
            context.io.out << (i == 0 ? "" : "\t") << OneLine(fields[at + i]);
        }
        context.io.out << "\n";
    }
    return 0;
}

int SaveShot(Context& context, const std::string& file, const std::string& png) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
        context.io.err << "kythost: ui shot: error 29: cannot write " << file << "\n";
        return 1;
    }
    return 0;
}

// The words a verb sends, or false for a usage error.
bool RequestWords(const Args& args, std::vector<std::string>& words) {
    const std::string& verb = args[0];
    const std::size_t n = args.size();
    const bool fits = ((verb == "controls" || verb == "close") && n == 2) ||
                      (verb == "click" && n == 3) ||
                      ((verb == "type" || verb == "select") && n == 4) ||
                      (verb == "drop" && n >= 3) || (verb == "shot" && n == 3);
    if (!fits) {
        return false;
    }
    words.assign(args.begin(), args.end());
    words.erase(words.begin() + 1);  // the id chooses the window; the rest is its request
    if (verb == "shot") {
        words.pop_back();  // the file is ours to write
    }
    return true;
}

int CallWindow(const Args& args, Context& context) {
    std::vector<std::string> words;
    uint32_t id = 0;
    if (!RequestWords(args, words) || !ParseCount(args[1], id, UINT32_MAX)) {
        return UsageError(context, kUsage);
    }
    const std::string what = "ui " + args[0];
    bool goneAfterSend = false;
    const kit::host::UiReply reply =
        kit::host::CallUiWindow(context.root, id, words, kCallTimeoutMs, &goneAfterSend);
    if (args[0] == "close" && goneAfterSend) {
        return 0;  // the program ended on the close before it could answer
    }
    if (reply.error == kit::host::kUiErrorAccessDenied) {
        // Said here: the machine-wide explanation of error 5 is about administrators.
        const std::string why = args[0] == "type"     ? args[2] + " is read-only or disabled"
                                : args[0] == "select" ? args[2] + " is disabled"
                                                      : "the window does not accept dropped files";
        context.io.err << "kythost: " << what << ": error 5: Access is denied. (" << why << ")\n";
        return 1;
    }
    if (reply.error != 0) {
        return Fail(context, what, reply.error);
    }
    if (args[0] == "controls") {
        return PrintControls(context, reply.body);
    }
    if (args[0] == "shot") {
        return SaveShot(context, args[2], reply.body);
    }
    return 0;
}

int WaitForWindow(const Args& args, Context& context) {
    uint32_t seconds = 30;
    std::size_t at = 1;
    if (at < args.size() && args[at] == "--timeout") {
        if (at + 1 >= args.size() || !ParseCount(args[at + 1], seconds, 86400)) {
            return UsageError(context, kUsage);
        }
        at += 2;
    }
    if (at + 1 != args.size() || args[at].empty()) {
        return UsageError(context, kUsage);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (true) {
        for (const kit::host::UiWindowRecord& w : kit::host::ListUiWindows(context.root)) {
            if (os::host::EqualsIgnoringAsciiCase(std::string_view(w.program),
                                                  std::string_view(args[at]))) {
                context.io.out << w.id << "\n";
                return 0;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Fail(context, "ui wait", kit::host::kUiErrorTimeout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace

int RunUi(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (args.empty()) {
        return UsageError(context, kUsage);
    }
    if (!RequireMachine(context, "ui", machine)) {
        return 1;
    }
    if (args[0] == "list") {
        return args.size() == 1 ? ListWindows(context) : UsageError(context, kUsage);
    }
    if (args[0] == "wait") {
        return WaitForWindow(args, context);
    }
    return CallWindow(args, context);
}

}  // namespace kyt::kythost
