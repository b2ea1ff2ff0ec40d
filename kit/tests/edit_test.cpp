/*
 * Types into edits by window messages, by direct calls and through the automation, and checks the
 * text, the caret, the notes sent and what is drawn. The caret counts UTF-16 units, while moving,
 * deleting and masking treat a surrogate pair as one character. Keyboard messages go to the window
 * and reach the edit only through the focus, so those tests click the edit first.
 */
#include "kit/controls/edit.h"

#include <gtest/gtest.h>

#include "kit/automation.h"
#include "kit/dialog_builder.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

// Keys and characters into a focused edit: the text and caret after each step.
TEST(Edit, KeyboardEditsAtTheCaret) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* edit = &f.Get<Edit>("DirPathEd");
    edit->SetText(u"C:\\ab");
    f.Click(edit->GetPos().Center());
    // The click at the middle of the edit lies right of the short text, which puts the caret at
    // its end, after 5 units.
    ASSERT_EQ(edit->Caret(), 5u);
    struct Step {
        const char* what;
        uint32_t message;
        uintptr_t key;
        const char16_t* text;
        std::size_t caret;
    };
    // Each step starts from the text and caret the one before it left, so a row cannot be moved or
    // dropped alone. Delete and the arrows arrive as key presses, but backspace arrives as a
    // character. The emoji comes as two characters: 0xD83D alone changes nothing, and 0xDE00 then
    // adds both units, taking the caret from 6 to 8.
    const Step steps[] = {
        {"left", kWmKeyDown, kVkLeft, u"C:\\ab", 4},
        {"type x", kWmChar, u'x', u"C:\\axb", 5},
        {"home", kWmKeyDown, kVkHome, u"C:\\axb", 0},
        {"left at the start", kWmKeyDown, kVkLeft, u"C:\\axb", 0},
        {"backspace at the start", kWmChar, kVkBack, u"C:\\axb", 0},
        {"delete", kWmKeyDown, kVkDelete, u":\\axb", 0},
        {"type D", kWmChar, u'D', u"D:\\axb", 1},
        {"end", kWmKeyDown, kVkEnd, u"D:\\axb", 6},
        {"delete at the end", kWmKeyDown, kVkDelete, u"D:\\axb", 6},
        {"right at the end", kWmKeyDown, kVkRight, u"D:\\axb", 6},
        {"backspace", kWmChar, kVkBack, u"D:\\ax", 5},
        {"tab is no text", kWmChar, kVkTab, u"D:\\ax", 5},
        {"return is no text", kWmChar, kVkReturn, u"D:\\ax", 5},
        {"chinese", kWmChar, u'中', u"D:\\ax中", 6},
        {"high surrogate waits", kWmChar, 0xD83D, u"D:\\ax中", 6},
        {"low surrogate completes", kWmChar, 0xDE00, u"D:\\ax中\U0001F600", 8},
        {"left over the pair", kWmKeyDown, kVkLeft, u"D:\\ax中\U0001F600", 6},
        {"right over the pair", kWmKeyDown, kVkRight, u"D:\\ax中\U0001F600", 8},
        {"backspace removes the pair", kWmChar, kVkBack, u"D:\\ax中", 6},
        {"a stray low surrogate is dropped", kWmChar, 0xDE00, u"D:\\ax中", 6},
    };
    int changes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // This has to be a copy, since the message may change the text it is compared with.
        const std::u16string before = edit->GetText();
        f.window.HandleMessage(Message{s.message, s.key, 0, {}, {}});
        EXPECT_EQ(edit->GetText(), s.text);
        EXPECT_EQ(edit->Caret(), s.caret);
        changes += before != edit->GetText() ? 1 : 0;
    }
    // One "textchanged" per change, none for moves.
    EXPECT_EQ(f.window.notes.size(), static_cast<std::size_t>(changes));
}

TEST(Edit, MaxCharsAndTypeText) {
    WindowFixture f(R"(<Window size="200,40"><Container>
        <Edit name="e" maxchar="4" />
        </Container></Window>)");
    ASSERT_TRUE(f.created) << f.window.SkinError();
    auto* edit = &f.Get<Edit>("e");
    f.Click(edit->GetPos().Center());
    f.Type(u"abcde");
    EXPECT_EQ(edit->GetText(), u"abcd");
    // The fifth character is refused and sends no note, so there are 4.
    EXPECT_EQ(f.window.notes.size(), 4u);
    // TypeText replaces the whole text and sends one note however long it is. The new text is 5
    // units; cutting at 4 would split the pair, so 3 remain.
    EXPECT_TRUE(edit->TypeText(u"abc\U0001F600"));  // cut before the pair, not inside it
    EXPECT_EQ(edit->GetText(), u"abc");
    EXPECT_TRUE(edit->TypeText(u"abc"));  // unchanged: no notification
    EXPECT_EQ(f.window.notes.size(), 5u);
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->TypeText(u"x"));
    // Enabled again first, so that the next refusal can only come from the read-only flag.
    edit->SetEnabled(true);
    edit->SetReadOnly(true);
    EXPECT_FALSE(edit->TypeText(u"x"));
    EXPECT_EQ(edit->GetText(), u"abc");
}

TEST(Edit, CaretIsDrawnAfterTheTextBeforeIt) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* edit = &f.Get<Edit>("DirPathEd");
    edit->SetText(u"abc");
    testing::RecordingCanvas unfocused;
    f.window.Paint(unfocused, edit->GetPos());
    f.Click(edit->GetPos().Center());
    f.Key(kVkLeft);
    testing::RecordingCanvas focused;
    f.window.Paint(focused, edit->GetPos());
    // Text from x 118 (110 + padding 8); two units of 8 pixels; font 2 is 13 high.
    const auto fills = focused.Lines("fill");
    // Focus adds exactly one fill, the caret, and it comes last so that nothing filled later
    // covers it.
    ASSERT_EQ(fills.size(), unfocused.Lines("fill").size() + 1);
    // The click puts the caret after abc and the left key moves it back to 2: 118 + 2 * 8 = 134,
    // one pixel wide.
    EXPECT_EQ(fills.back(), "fill 134,253,135,270 #FF000000");
}

// A password is masked wherever it is shown: drawn, its caret, and the automation's list.
TEST(Edit, APasswordShowsOneMaskPerCharacter) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* edit = &f.Get<Edit>("DirPathEd");
    edit->SetPassword(true);
    // The last character is a surrogate pair, so the text has 5 units but 4 characters, and 4
    // masks are expected.
    EXPECT_EQ(TypeIntoControl(f.window, "DirPathEd", u"p@s\U0001D4B3"), kAutomationOk);
    EXPECT_EQ(edit->GetText(), u"p@s\U0001D4B3");  // the program still reads the text
    EXPECT_EQ(edit->ShownText(), u"●●●●");
    for (const ControlInfo& info : ListControls(f.window)) {
        if (info.name == "DirPathEd") {
            EXPECT_EQ(info.text, u"●●●●");
        }
    }
    testing::RecordingCanvas canvas;
    f.window.Paint(canvas, edit->GetPos());
    const auto texts = canvas.Lines("text");
    ASSERT_EQ(texts.size(), 1u);
    // The text area is the edit, x 110 to 476, less 8 pixels on both sides.
    EXPECT_EQ(texts[0].rfind("text 118,246,468,278 \"●●●●\"", 0), 0u) << texts[0];
    // The caret is placed by the masks and not by the units: 118 + 4 * 8 = 150. It is drawn at all
    // only because typing through the automation leaves the edit focused.
    EXPECT_EQ(canvas.Lines("fill").back(), "fill 150,253,151,270 #FF000000");  // after 4 masks

    PaintManager manager;
    std::string error;
    auto built = DialogBuilder().CreateFromMarkup(
        R"(<Window><Edit password="true" text="x" /></Window>)", manager, error);
    ASSERT_TRUE(built) << error;
    // The window's single child is itself the returned root. The cast to a reference throws if it
    // is not an edit.
    EXPECT_TRUE(dynamic_cast<Edit&>(*built).IsPassword());
    EXPECT_FALSE(DialogBuilder().CreateFromMarkup(R"(<Window><Edit password="1" /></Window>)",
                                                  manager, error));
}

}  // namespace
}  // namespace kyt::kit
