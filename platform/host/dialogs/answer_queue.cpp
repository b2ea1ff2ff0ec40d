/*
 * Stores scripted answers in a text file from which each is handed out once. QueueAnswers,
 * TakeAnswer and ClearAnswers go on only with the lock from OpenQueueLockFile held, so
 * TakeAnswer's read, removal and rewrite act as one step. The lock sits on a file of its own
 * because WriteQueue and ClearAnswers replace the answers file. Line and ReadQueue are the two
 * sides of the line format and must change together.
 */
#include "platform/host/dialogs/answer_queue.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "platform/host/base/file_lock.h"
#include "platform/host/debug/line_escape.h"
#include "platform/host/dialogs/box_buttons.h"
#include "platform/host/files/replace_file.h"
#include "platform/host/machine/errno_map.h"

namespace kyt::os::host {
namespace {

constexpr char kBoxWord[] = "box";
constexpr char kFolderWord[] = "folder";

// The exclusive lock of the queue's lock file (the folder made first).
int OpenQueueLockFile(const std::string& folder) {
    ::mkdir(folder.c_str(), 0755);
    return ::open((folder + "/answers.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
}

std::string Line(const QueuedAnswer& answer) {
    std::string line = answer.kind == AnswerKind::kBox ? kBoxWord : kFolderWord;
    line += '\t';
    AppendEscaped(line, answer.value);
    return line + '\n';
}

// A missing file reads as an empty queue. Lines that do not parse are skipped, and since
// TakeAnswer writes back only what this returns, they leave the file when the next answer is
// taken.
std::vector<QueuedAnswer> ReadQueue(const std::string& path) {
    std::vector<QueuedAnswer> answers;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::vector<std::string_view> fields;
    while (std::getline(in, line)) {
        // Line stores a carriage return that belongs to a value as an escape, so a raw one at the
        // end is part of the line end.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();  // a file written by hand on Windows
        }
        QueuedAnswer answer;
        if (!SplitFields(line, 2, fields) || !Unescape(fields[1], answer.value)) {
            continue;
        }
        if (fields[0] == kBoxWord || fields[0] == kFolderWord) {
            answer.kind = fields[0] == kBoxWord ? AnswerKind::kBox : AnswerKind::kFolder;
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}

// A file written by hand may lack its last line end; an appended answer must not join it.
bool EndsWithoutLineEnd(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // The file is opened at its end, so tellg is the size: a missing or empty file has no line to
    // finish.
    if (!in || in.tellg() <= 0) {
        return false;
    }
    in.seekg(-1, std::ios::end);
    return in.get() != '\n';
}

// Replaced whole, so a crash never leaves half a queue.
bool WriteQueue(const std::string& path, const std::vector<QueuedAnswer>& answers) {
    std::string all;
    for (const QueuedAnswer& answer : answers) {
        all += Line(answer);
    }
    return ReplaceFile(path, all) == kErrorSuccess;
}

}  // namespace

// The folder prefix is matched in exact case and its path may be empty. Other words go through
// ParseAnswer, so "yes" and its number queue the same decimal id.
bool ParseQueuedAnswer(std::string_view word, QueuedAnswer& answer) {
    constexpr std::string_view kFolderPrefix = "folder=";
    if (word.substr(0, kFolderPrefix.size()) == kFolderPrefix) {
        answer = {AnswerKind::kFolder, std::string(word.substr(kFolderPrefix.size()))};
        return true;
    }
    int id = ParseAnswer(word);
    if (id == 0) {
        return false;
    }
    answer = {AnswerKind::kBox, std::to_string(id)};
    return true;
}

WinError QueueAnswers(const std::string& folder, const std::vector<QueuedAnswer>& answers) {
    kyt::host::ExclusiveFileLock lock(OpenQueueLockFile(folder));
    if (!lock.held()) {
        return FromErrno(errno);
    }
    const std::string path = folder + "/answers";
    // Checked under the lock and before this call's own lines are written, so the result concerns
    // the old last line.
    const bool joinsLastLine = EndsWithoutLineEnd(path);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (joinsLastLine) {
        out << '\n';
    }
    for (const QueuedAnswer& answer : answers) {
        out << Line(answer);
    }
    // The stream buffers its output; flushing here brings a failed write into the result.
    return out.flush() ? kErrorSuccess : kErrorWriteFault;
}

bool TakeAnswer(const std::string& folder, AnswerKind kind, std::string& value) {
    kyt::host::ExclusiveFileLock lock(OpenQueueLockFile(folder));
    if (!lock.held()) {
        return false;
    }
    std::string path = folder + "/answers";
    std::vector<QueuedAnswer> answers = ReadQueue(path);
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        if (it->kind != kind) {
            continue;
        }
        // Copied out before erase, which invalidates `it`.
        std::string taken = it->value;
        answers.erase(it);
        // An answer that cannot be removed is not given, so it is never given twice.
        if (!WriteQueue(path, answers)) {
            return false;
        }
        // Set only after the rewrite succeeded; on false the caller's value is untouched.
        value = std::move(taken);
        return true;
    }
    return false;
}

WinError ClearAnswers(const std::string& folder) {
    kyt::host::ExclusiveFileLock lock(OpenQueueLockFile(folder));
    if (!lock.held()) {
        return FromErrno(errno);
    }
    return ReplaceFile(folder + "/answers", "");
}

std::vector<QueuedAnswer> PendingAnswers(const std::string& folder) {
    kyt::host::ExclusiveFileLock lock(OpenQueueLockFile(folder));
    return ReadQueue(folder + "/answers");
}

}  // namespace kyt::os::host
