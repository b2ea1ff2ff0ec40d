// Host message boxes: answered from the machine's answers queue, else at a terminal
// prompt when there is a terminal (terminal_prompt.h), else by the box's default button;
// every box is recorded (box_records.h). A queued answer comes first so that scripted runs and
// tests started from a terminal never stop to wait for a person.
#include <unistd.h>

#include <algorithm>

#include "platform/host/debug/record_stamp.h"
#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/dialogs/box_buttons.h"
#include "platform/host/dialogs/box_records.h"
#include "platform/host/dialogs/terminal_prompt.h"
#include "platform/host/machine/machine.h"
#include "platform/msgbox.h"
#include "platform/utf8.h"

namespace kyt::os {
namespace host {
namespace {

bool Offers(const std::vector<int>& buttons, int answer) {
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
}

std::string Prompt(const BoxRecord& box, const std::vector<int>& buttons) {
    std::string prompt = "\n[" + box.caption + "] " + box.text + "\n ";
    for (int id : buttons) {
        prompt += " " + AnswerName(id);
    }
    return prompt + " (default " + AnswerName(DefaultAnswer(box.style)) + "): ";
}

// The answer of the person at the terminal: a button's name or id; an empty line
// or the end of input takes the default button.
int AskTerminal(const BoxRecord& box, const std::vector<int>& buttons) {
    std::string line;
    while (AskLine(Prompt(box, buttons), line) && !line.empty()) {
        int answer = ParseAnswer(line);
        if (Offers(buttons, answer)) {
            return answer;
        }
    }
    return DefaultAnswer(box.style);
}

void Answer(BoxRecord& box, const std::vector<int>& buttons, const std::string& folder) {
    std::string queued;
    if (TakeAnswer(folder, AnswerKind::kBox, queued)) {
        int answer = ParseAnswer(queued);
        box.answer = Offers(buttons, answer) ? answer : DefaultAnswer(box.style);
        box.source = Offers(buttons, answer) ? "queue" : "default";
    } else if (HasTerminal()) {
        box.answer = AskTerminal(box, buttons);
        box.source = "terminal";
    } else {
        box.answer = DefaultAnswer(box.style);
        box.source = "default";
    }
}

class HostMessageBoxes final : public MessageBoxes {
  public:
    int Show(std::uintptr_t, const std::u16string& text, const std::u16string& caption,
             std::uint32_t style) override {
        std::vector<int> buttons = BoxButtons(style);
        if (buttons.empty()) {
            return 0;  // Windows refuses an unknown button type
        }
        BoxRecord box;
        box.time = RecordTimeText();
        box.pid = static_cast<long>(::getpid());
        box.program = RunningProgramName();
        box.style = style;
        box.caption = Utf16ToUtf8(caption);
        box.text = Utf16ToUtf8(text);
        std::string folder = CurrentMachine()->MessageBoxFolder();
        Answer(box, buttons, folder);
        AppendBoxRecord(folder, box);
        return box.answer;
    }
};

}  // namespace
}  // namespace host

template <>
MessageBoxes& DefaultArea<MessageBoxes>() {
    static host::HostMessageBoxes boxes;
    return boxes;
}

}  // namespace kyt::os
