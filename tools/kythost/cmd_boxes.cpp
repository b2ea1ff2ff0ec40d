// kythost boxes: the message boxes shown, oldest first:
//   TIME  PID  PROGRAM  STYLE  ANSWER  HOW  CAPTION  TEXT
// (ANSWER as "6 yes", HOW "queue", "terminal" or "default"; texts kept to one line).
// kythost answer WORD ...: queues answers for unattended runs; a WORD is a button name
// (ok cancel abort retry ignore yes no tryagain continue, any case) or its id, or
// folder=PATH for a folder chooser (folder= cancels it). All words are checked before any
// is queued. kythost answer alone lists the answers still queued; kythost answer --clear
// drops them all.
#include <cstdio>
#include <ostream>

#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/dialogs/box_buttons.h"
#include "platform/host/dialogs/box_records.h"
#include "tools/kythost/commands.h"
#include "tools/kythost/one_line.h"
#include "tools/kythost/text_table.h"

namespace kyt::kythost {
namespace {

std::string StyleText(std::uint32_t style) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", style);
    return text;
}

int ListQueued(Context& context, const std::string& folder) {
    TextTable table;
    for (const os::host::QueuedAnswer& a : os::host::PendingAnswers(folder)) {
        table.Add({a.kind == os::host::AnswerKind::kBox ? "box" : "folder", OneLine(a.value)});
    }
    table.Print(context.io.out);
    return 0;
}

}  // namespace

int RunBoxes(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (!args.empty()) {
        return UsageError(context, "boxes");
    }
    if (!RequireMachine(context, "boxes", machine)) {
        return 1;
    }
    TextTable table;
    for (const os::host::BoxRecord& r : os::host::ReadBoxRecords(machine->MessageBoxFolder())) {
        std::string name = os::host::AnswerName(r.answer);
        std::string answer = std::to_string(r.answer) + (name.empty() ? "" : " " + name);
        table.Add({r.time, std::to_string(r.pid), r.program, StyleText(r.style), answer, r.source,
                   OneLine(r.caption), OneLine(r.text)});
    }
    table.Print(context.io.out);
    return 0;
}

int RunAnswer(const Args& args, Context& context) {
    std::shared_ptr<const os::host::Machine> machine;
    if (!RequireMachine(context, "answer", machine)) {
        return 1;
    }
    const std::string folder = machine->MessageBoxFolder();
    if (args.empty()) {
        return ListQueued(context, folder);
    }
    if (args.size() == 1 && args[0] == "--clear") {
        os::WinError error = os::host::ClearAnswers(folder);
        return error == os::kErrorSuccess ? 0 : Fail(context, "answer --clear", error);
    }
    std::vector<os::host::QueuedAnswer> answers;
    for (const std::string& word : args) {
        os::host::QueuedAnswer answer;
        if (!os::host::ParseQueuedAnswer(word, answer)) {
            context.io.err << "kythost: answer: error 87: '" << word
                           << "' is neither a button (yes, no, ok, ... or an id) nor "
                              "folder=PATH\n";
            return 1;
        }
        answers.push_back(std::move(answer));
    }
    os::WinError error = os::host::QueueAnswers(folder, answers);
    return error == os::kErrorSuccess ? 0 : Fail(context, "answer", error);
}

}  // namespace kyt::kythost
