/*
 * Parses words into queued answers, stores them in a folder of a temporary machine and takes them
 * back one at a time. Folder and box answers share one queue, but a take asks for one kind and
 * leaves the other kind in place.
 */
#include "platform/host/dialogs/answer_queue.h"

#include <gtest/gtest.h>

#include "platform/tests/temp_machine.h"

namespace kyt::os::host {
namespace {

TEST(HostAnswerQueue, EachKindIsTakenInOrderOnce) {
    TempMachine m;
    std::string folder = m.root() + "/msgbox";
    std::vector<QueuedAnswer> answers(4);
    for (auto [i, word] :
         {std::pair{0, "yes"}, {1, "folder=D:\\web\tsite\n"}, {2, "7"}, {3, "folder="}}) {
        ASSERT_TRUE(ParseQueuedAnswer(word, answers[static_cast<std::size_t>(i)])) << word;
    }
    ASSERT_EQ(QueueAnswers(folder, answers), kErrorSuccess);

    std::string value;
    ASSERT_TRUE(TakeAnswer(folder, AnswerKind::kFolder, value));
    EXPECT_EQ(value, "D:\\web\tsite\n");
    ASSERT_TRUE(TakeAnswer(folder, AnswerKind::kBox, value));
    // The word "yes" is queued as its button id, so it comes back as 6.
    EXPECT_EQ(value, "6");
    ASSERT_TRUE(TakeAnswer(folder, AnswerKind::kBox, value));
    EXPECT_EQ(value, "7");
    EXPECT_FALSE(TakeAnswer(folder, AnswerKind::kBox, value));
    // The empty folder answer is left: taking it succeeds with an empty value, while a drained
    // queue returns false.
    ASSERT_EQ(PendingAnswers(folder).size(), 1u);
    ASSERT_TRUE(TakeAnswer(folder, AnswerKind::kFolder, value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(TakeAnswer(folder, AnswerKind::kFolder, value));
    EXPECT_TRUE(PendingAnswers(folder).empty());
}

TEST(HostAnswerQueue, RefusesWordsThatAreNoAnswer) {
    QueuedAnswer answer;
    for (const char* word : {"", "maybe", "0", "folder"}) {
        EXPECT_FALSE(ParseQueuedAnswer(word, answer)) << word;
    }
}

}  // namespace
}  // namespace kyt::os::host
