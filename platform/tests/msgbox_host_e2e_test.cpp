/*
 * Runs the message box helper as separate programs on a temporary machine and checks both what
 * they print and what the machine recorded. An answer is taken from the queue first, then from the
 * terminal passed as input, and otherwise the box falls back to its default. The tests therefore
 * fill the queue and the terminal before they start a helper, and read the printed answers, the
 * answers left over and the box records after it has ended.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/host/dialogs/answer_queue.h"
#include "platform/host/dialogs/box_records.h"
#include "platform/msgbox.h"
#include "platform/tests/run_program.h"
#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

std::string Folder(const TempMachine& m) {
    return m.root() + "/msgbox";
}

// Reading stops at the first word that is not a number, so stray output shows up as a list that is
// too short.
std::vector<int> Answers(const std::string& output) {
    std::vector<int> answers;
    std::istringstream in(output);
    for (int a; in >> a;) {
        answers.push_back(a);
    }
    return answers;
}

// An input of -1 passes no terminal. A non-zero exit code fails the test, but the output is still
// returned for the caller's own comparison.
std::string RunHelper(const TempMachine& m, int count, const std::string& tag,
                      const std::string& style, int input = -1) {
    int code = -1;
    std::string out = testing::FinishProgram(
        testing::StartProgram({KYT_MSGBOX_HELPER, m.root(), std::to_string(count), tag, style},
                              input),
        code);
    EXPECT_EQ(code, 0);
    return out;
}

std::vector<int> RunBoxes(const TempMachine& m, int count, const std::string& tag,
                          const std::string& style, int input = -1) {
    return Answers(RunHelper(m, count, tag, style, input));
}

// A pseudo-terminal whose typed lines are waiting to be read at its other end.
class Terminal {
  public:
    explicit Terminal(const std::string& typed) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        // The other end can be opened only once grantpt and unlockpt have succeeded; if a step
        // fails, slave_ stays -1.
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
            slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        // The lines are written before any helper runs; the terminal holds them until they are
        // read.
        EXPECT_EQ(::write(master_, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    }
    ~Terminal() {
        ::close(slave_);
        ::close(master_);
    }
    // A copy would close the same two descriptors a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    // The descriptor still belongs to this object, which has to outlive the program that reads
    // from it.
    int input() const { return slave_; }

  private:
    int master_ = -1;
    int slave_ = -1;
};

std::vector<QueuedAnswer> Queue(std::initializer_list<const char*> words) {
    std::vector<QueuedAnswer> answers;
    for (const char* word : words) {
        QueuedAnswer answer;
        // The word is printed on failure, since a list of several would not show which one was
        // refused.
        EXPECT_TRUE(ParseQueuedAnswer(word, answer)) << word;
        answers.push_back(answer);
    }
    return answers;
}

TEST(HostMessageBoxes, TwoProgramsTakeEveryQueuedAnswerOnce) {
    TempMachine m;
    const int kBoxes = 200;
    std::vector<QueuedAnswer> answers;
    for (int i = 0; i < kBoxes; ++i) {
        // Even boxes get 6 (Yes) and odd ones 7 (No), so 200 answers hold 100 of each.
        answers.push_back({AnswerKind::kBox, i % 2 == 0 ? "6" : "7"});
    }
    ASSERT_EQ(QueueAnswers(Folder(m), answers), kErrorSuccess);
    std::vector<testing::Running> running;
    for (const char* tag : {"first", "second"}) {
        // Both programs are started before either is waited for, so that they draw on the one
        // queue at the same time.
        running.push_back(testing::StartProgram(
            {KYT_MSGBOX_HELPER, m.root(), std::to_string(kBoxes / 2), tag, "0x24"}));
    }
    std::vector<int> given;
    for (const testing::Running& r : running) {
        int code = -1;
        std::vector<int> a = Answers(testing::FinishProgram(r, code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(a.size(), static_cast<std::size_t>(kBoxes / 2));
        given.insert(given.end(), a.begin(), a.end());
    }
    // How the answers split between the two programs depends on timing, so only the totals over
    // both are fixed.
    EXPECT_EQ(std::count(given.begin(), given.end(), kIdYes), kBoxes / 2);
    EXPECT_EQ(std::count(given.begin(), given.end(), kIdNo), kBoxes / 2);
    EXPECT_TRUE(PendingAnswers(Folder(m)).empty());

    std::vector<BoxRecord> records = ReadBoxRecords(Folder(m));
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kBoxes));
    std::set<std::string> texts;
    for (const BoxRecord& r : records) {
        EXPECT_EQ(r.program, "kyt_msgbox_helper");
        EXPECT_EQ(r.caption, "提醒");
        EXPECT_EQ(r.style, 0x24u);
        EXPECT_EQ(r.source, "queue");
        EXPECT_TRUE(r.pid == running[0].pid || r.pid == running[1].pid);
        texts.insert(r.text);
    }
    // Texts run from "first 0" to "first 99" and from "second 0" to "second 99"; 200 different
    // ones among 200 records mean that none was lost or written twice.
    EXPECT_EQ(texts.size(), static_cast<std::size_t>(kBoxes));
}

TEST(HostMessageBoxes, WithoutAnAnswerTheDefaultButton) {
    TempMachine m;
    // The two styles differ only in the bit 0x100, which makes the second button, No, the default
    // instead of Yes.
    EXPECT_EQ(RunBoxes(m, 1, "uninstall", "0x124"), std::vector<int>{kIdNo});
    EXPECT_EQ(RunBoxes(m, 1, "overwrite", "0x24"), std::vector<int>{kIdYes});
    std::vector<BoxRecord> records = ReadBoxRecords(Folder(m));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text, "uninstall 0");
    EXPECT_EQ(records[0].source, "default");
    EXPECT_EQ(records[0].answer, kIdNo);
}

TEST(HostMessageBoxes, AnAnswerTheBoxDoesNotOfferIsSpentOnTheDefault) {
    TempMachine m;
    // The boxes below offer only OK. The first uses up "retry", the second passes over the folder
    // answer and uses up "no", and both return OK.
    ASSERT_EQ(QueueAnswers(Folder(m), Queue({"retry", "folder=C:\\", "no"})), kErrorSuccess);
    EXPECT_EQ(RunBoxes(m, 2, "error", "0x10"), (std::vector<int>{kIdOk, kIdOk}));
    std::vector<QueuedAnswer> left = PendingAnswers(Folder(m));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].kind, AnswerKind::kFolder);
    // A style that is not valid returns 0 and leaves no record, so the count below stays at 2.
    EXPECT_EQ(RunBoxes(m, 1, "bad style", "0x7"), std::vector<int>{0});
    EXPECT_EQ(ReadBoxRecords(Folder(m)).size(), 2u);
}

TEST(HostMessageBoxes, AQueuedAnswerComesBeforeTheTerminal) {
    TempMachine m;
    ASSERT_EQ(QueueAnswers(Folder(m), Queue({"no"})), kErrorSuccess);
    // "maybe" is no button: the prompt asks again; an empty line takes the default.
    Terminal terminal("maybe\ncancel\n\n");
    // The first box takes the queued "no", the second uses up two typed lines, and the third gets
    // Yes from the empty line, still recorded as a terminal answer.
    EXPECT_EQ(RunBoxes(m, 3, "question", "0x3", terminal.input()),
              (std::vector<int>{kIdNo, kIdCancel, kIdYes}));
    std::vector<BoxRecord> records = ReadBoxRecords(Folder(m));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].source, "queue");
    EXPECT_EQ(records[1].source, "terminal");
    EXPECT_EQ(records[2].source, "terminal");
}

TEST(HostFolderChooser, AnsweredAtTheTerminalOrFromTheQueue) {
    TempMachine m;
    std::filesystem::create_directories(m.drive('D') + "/Web");
    ASSERT_EQ(QueueAnswers(Folder(m), Queue({"folder=C:\\Windows"})), kErrorSuccess);
    // Four choosers share one queued answer and three typed lines, so each line serves one
    // chooser: a missing folder cancels at once instead of asking again. "D:/Web/" comes back in
    // Windows form without its last separator.
    Terminal terminal("D:/Web/\nD:\\Missing\n\n");
    EXPECT_EQ(RunHelper(m, 4, "选择目录", "folder", terminal.input()),
              "C:\\Windows\nD:\\Web\ncancelled\ncancelled\n");
    EXPECT_EQ(RunHelper(m, 1, "选择目录", "folder"), "cancelled\n");
}

}  // namespace
}  // namespace kyt::os::host
