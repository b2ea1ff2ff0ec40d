/*
 * Checks how a message box style becomes a list of buttons and a default answer, and how an
 * answer's name or number becomes a button id and back.
 */
#include "platform/host/dialogs/box_buttons.h"

#include <gtest/gtest.h>

#include "platform/msgbox.h"

namespace kyt::os::host {
namespace {

TEST(HostBoxButtons, ButtonsAndDefaultFollowTheStyle) {
    struct Case {
        std::uint32_t style;
        std::vector<int> buttons;
        int defaultAnswer;
    };
    // Style 0x124 is 0x100 (second button is the default), 0x20 (question icon) and 0x4 (yes/no),
    // hence No. Style 0x7 names no button set and gives an empty list with answer 0.
    const Case cases[] = {
        {kBoxOk | kBoxIconError, {kIdOk}, kIdOk},
        {kBoxYesNo | kBoxIconQuestion, {kIdYes, kIdNo}, kIdYes},
        {0x124, {kIdYes, kIdNo}, kIdNo},  // the uninstaller's question: No is the default
        {kBoxYesNoCancel | kBoxDefaultButton3, {kIdYes, kIdNo, kIdCancel}, kIdCancel},
        {kBoxAbortRetryIgnore, {kIdAbort, kIdRetry, kIdIgnore}, kIdAbort},
        {kBoxCancelTryContinue | kBoxDefaultButton2,
         {kIdCancel, kIdTryAgain, kIdContinue},
         kIdTryAgain},
        // A default button the box does not have falls back to the first.
        {kBoxOkCancel | kBoxDefaultButton3, {kIdOk, kIdCancel}, kIdOk},
        {0x7, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(BoxButtons(c.style), c.buttons);
        EXPECT_EQ(DefaultAnswer(c.style), c.defaultAnswer);
    }
}

TEST(HostBoxButtons, AnswersByNameOrId) {
    EXPECT_EQ(ParseAnswer("yes"), kIdYes);
    EXPECT_EQ(ParseAnswer("NO"), kIdNo);
    EXPECT_EQ(ParseAnswer("TryAgain"), kIdTryAgain);
    EXPECT_EQ(ParseAnswer("4"), kIdRetry);
    // Zero means that the text is no answer, so callers must test for it before using the id.
    EXPECT_EQ(ParseAnswer(""), 0);
    EXPECT_EQ(ParseAnswer("y"), 0);
    EXPECT_EQ(ParseAnswer("-1"), 0);
    EXPECT_EQ(ParseAnswer("123"), 0);
    EXPECT_EQ(AnswerName(kIdCancel), "cancel");
    EXPECT_EQ(AnswerName(42), "42");
}

}  // namespace
}  // namespace kyt::os::host
