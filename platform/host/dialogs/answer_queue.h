// The host machine's answers file: `msgbox/answers` under the root, the answers an
// unattended run gives to its message boxes and folder choosers. One UTF-8 line per
// answer, "box\t<id>" or "folder\t<path>" (escaped as line_escape.h says; an empty
// path cancels the chooser; CR LF line ends and a last line without one are read too).
// A box takes the first box answer, a chooser the first folder answer; each is taken
// once, in queue order, under an exclusive lock on `msgbox/answers.lock`, so several
// processes never take the same answer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"

namespace kyt::os::host {

enum class AnswerKind { kBox, kFolder };

struct QueuedAnswer {
    AnswerKind kind = AnswerKind::kBox;
    std::string value;  // the answer id in decimal, or the folder path (UTF-8)
};

// A word of `kythost answer`: a box answer ("yes", "no", "ok", ... or its id) or
// "folder=PATH" ("folder=" cancels). False for anything else.
bool ParseQueuedAnswer(std::string_view word, QueuedAnswer& answer);

// Appends the answers to the queue of the message-box folder (`Machine::MessageBoxFolder`).
WinError QueueAnswers(const std::string& folder, const std::vector<QueuedAnswer>& answers);
// Removes and returns the first answer of the kind; false when there is none.
bool TakeAnswer(const std::string& folder, AnswerKind kind, std::string& value);
// Empties the queue.
WinError ClearAnswers(const std::string& folder);
// The answers still queued, in order.
std::vector<QueuedAnswer> PendingAnswers(const std::string& folder);

}  // namespace kyt::os::host
