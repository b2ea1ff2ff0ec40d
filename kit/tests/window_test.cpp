/*
 * Runs a window on the fake platform from creation through input and painting to its destruction.
 * Messages go in through the fixture's mouse and key helpers or through the window's own send and
 * post calls. The effects are read from the test window's `notes` and `custom` lists, from the
 * fake native window or from a recording canvas. Several tests clear those lists part way, so that
 * each check sees only what came after it.
 */
#include "kit/window_impl_base.h"

#include <gtest/gtest.h>

#include "kit/controls/button.h"
#include "kit/controls/edit.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

TEST(WindowImplBase, CreationBuildsTheSkinAndSetsTheWindowUp) {
    WindowFixture f;
    ASSERT_TRUE(f.created) << f.window.SkinError();
    EXPECT_TRUE(f.window.initialised);
    EXPECT_EQ(f.Native().params.className, "TestWnd");
    EXPECT_EQ(f.Native().params.title, u"Kyt·test");
    // Caption and frame off, clipping on; the skin's size.
    EXPECT_EQ(f.Native().Style(),
              (kWsOverlappedWindow | kWsVisible | kWsClipChildren | kWsClipSiblings) &
                  ~(kWsCaption | kWsThickFrame));
    EXPECT_EQ(f.Native().ClientSize().cx, 600);
    EXPECT_EQ(f.Native().ClientSize().cy, 410);
    EXPECT_NE(f.window.GetId(), 0u);
}

TEST(WindowImplBase, ASkinThatDoesNotBuildFailsTheCreation) {
    WindowFixture f("<Window><Slider/></Window>");
    EXPECT_FALSE(f.created);
    EXPECT_EQ(f.window.SkinError(), "Main.xml: line 1: unknown element <Slider>");
    EXPECT_FALSE(f.window.initialised);
    // The final message arrives although InitWindow never ran, so clean-up done there must not
    // count on InitWindow having set anything up.
    EXPECT_TRUE(f.window.finalMessage);
    EXPECT_EQ(f.window.GetId(), 0u);
}

TEST(WindowImplBase, ClickOnlyWhenEnabledAndReleasedOverTheSameControl) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    const Point close = f.CenterOf("CloseBtn");
    const Point min = f.CenterOf("MinBtn");

    f.Click(close);
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click CloseBtn"}));

    // Pressed on one button, released over another or over nothing: no click.
    f.window.notes.clear();
    // Neither button may click: the press belongs to one and the release to the other.
    f.Mouse(kWmLButtonDown, close);
    f.Mouse(kWmMouseMove, min);
    f.Mouse(kWmLButtonUp, min);
    f.Mouse(kWmLButtonDown, close);
    f.Mouse(kWmLButtonUp, Point{300, 100});
    EXPECT_TRUE(f.window.notes.empty());

    // Moved away and back while held: still a click.
    f.Mouse(kWmLButtonDown, close);
    // Leaving the button does not cancel the press; only the place of the release decides.
    f.Mouse(kWmMouseMove, min);
    f.Mouse(kWmMouseMove, close);
    f.Mouse(kWmLButtonUp, close);
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click CloseBtn"}));

    // Disabled: nothing; disabled while held: nothing either.
    f.window.notes.clear();
    auto* install = &f.Get<Button>("InstallationBtn");
    install->SetEnabled(false);
    f.Click(install->GetPos().Center());
    install->SetEnabled(true);
    // The button is enabled at the press and disabled at the release, so the state has to be
    // checked again at the release.
    f.Mouse(kWmLButtonDown, install->GetPos().Center());
    install->SetEnabled(false);
    f.Mouse(kWmLButtonUp, install->GetPos().Center());
    EXPECT_TRUE(f.window.notes.empty());
    // The interrupted press must leave nothing behind: a fresh press and release gives exactly one
    // click.
    install->SetEnabled(true);
    f.Click(install->GetPos().Center());
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click InstallationBtn"}));
}

TEST(WindowImplBase, CaptionDragsWhereNoButtonIsUnderTheMouse) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto hit = [&](Point p) { return f.Mouse(kWmNcHitTest, p); };
    // The caption is 230 pixels high and its bottom edge is exclusive, so y = 229 still drags and
    // 230 does not. Labels let the drag through, while a button inside the caption keeps its
    // clicks.
    EXPECT_EQ(hit({300, 100}), kHtCaption);
    EXPECT_EQ(hit({300, 229}), kHtCaption);
    EXPECT_EQ(hit({30, 205}), kHtCaption);  // over the version label
    EXPECT_EQ(hit(f.CenterOf("CloseBtn")), kHtClient);
    EXPECT_EQ(hit({300, 230}), kHtClient);
    EXPECT_EQ(hit(f.CenterOf("DirPathEd")), kHtClient);
}

TEST(WindowImplBase, TextChangedOnTypingNotOnSetText) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* edit = &f.Get<Edit>("DirPathEd");
    // Text set from code is silent, so a handler for textchanged can tell the user's typing apart
    // from the program's own changes.
    edit->SetText(u"D:\\KytSoft\\Guard_");
    EXPECT_TRUE(f.window.notes.empty());
    f.Click(edit->GetPos().Center());
    EXPECT_EQ(f.window.GetPaintManager().FocusedControl(), edit);
    // Each character sends its own notification, hence two for "12".
    f.Type(u"12");
    EXPECT_EQ(edit->GetText(), u"D:\\KytSoft\\Guard_12");
    EXPECT_EQ(f.window.notes,
              (std::vector<std::string>{"textchanged DirPathEd", "textchanged DirPathEd"}));

    // Read-only: keys and characters change nothing and notify nothing.
    f.window.notes.clear();
    edit->SetReadOnly(true);
    f.Type(u"3");
    // Backspace arrives as a character and Delete as a key press, so read-only has to hold on both
    // paths.
    f.Char(static_cast<char16_t>(kVkBack));
    f.Key(kVkDelete);
    EXPECT_EQ(edit->GetText(), u"D:\\KytSoft\\Guard_12");
    EXPECT_TRUE(f.window.notes.empty());

    // A click elsewhere takes the focus away: typing goes nowhere.
    edit->SetReadOnly(false);
    f.Click(f.CenterOf("SpaseLab"));
    EXPECT_EQ(f.window.GetPaintManager().FocusedControl(), nullptr);
    f.Type(u"x");
    EXPECT_EQ(edit->GetText(), u"D:\\KytSoft\\Guard_12");
}

TEST(WindowImplBase, NotificationMapPrefersTheNamedRouteThenTheLatest) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    std::vector<std::string> seen;
    f.window.AddNotifyRoute(kNotifyClick, [&](Notify&) { seen.push_back("any"); });
    f.window.AddNotifyRoute(
        kNotifyClick, [&](Notify&) { seen.push_back("link"); }, "Link");
    // One route handles a notification: the click on Link reaches its named route and is not
    // passed on to the general one.
    f.Click(f.CenterOf("Link"));
    f.Click(f.CenterOf("MinBtn"));
    EXPECT_EQ(seen, (std::vector<std::string>{"link", "any"}));
    EXPECT_TRUE(f.window.notes.empty());  // OnClick's route lost to both
}

TEST(WindowImplBase, MessagesReachTheHooksInTheToolkitsOrder) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    // The installation-ended message reaches the custom handler; when consumed, nothing else.
    f.window.consume = 6690;
    f.window.custom.clear();
    f.Native().defaulted.clear();
    // 42 is what the test window's handler returns for the id in `consume`. Getting it back here
    // shows that the custom handler's result becomes the result of the send.
    EXPECT_EQ(f.window.SendMessage(6690, 1, 2), 42);
    ASSERT_EQ(f.window.custom.size(), 1u);
    EXPECT_EQ(f.window.custom[0].wParam, 1u);
    EXPECT_TRUE(f.Native().defaulted.empty());

    // Posted: handled in the loop.
    f.window.custom.clear();
    // Posting only queues the message: the handler has seen nothing until the loop is pumped.
    EXPECT_TRUE(f.window.PostMessage(6690));
    EXPECT_TRUE(f.window.custom.empty());
    f.platform.Pump();
    EXPECT_EQ(f.window.custom.size(), 1u);

    // Minimise through the system command: the base leaves it to default handling.
    f.window.SendMessage(kWmSysCommand, kScMinimize);
    EXPECT_TRUE(f.Native().minimized);

    // A drop arrives with its paths.
    f.window.custom.clear();
    Message drop;
    drop.id = kWmDropFiles;
    drop.paths = {u"D:\\web", u"D:\\other"};
    // The id differs from `consume`, so this message is seen by the custom handler without being
    // consumed.
    f.window.HandleMessage(drop);
    ASSERT_EQ(f.window.custom.size(), 1u);
    EXPECT_EQ(f.window.custom[0].paths, drop.paths);
}

TEST(WindowImplBase, SystemCloseDestroysTheWindowAndEndsWithTheFinalMessage) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    // Kept because GetId returns 0 once the window is gone, and the last check needs the old id.
    const WindowId id = f.window.GetId();
    f.window.custom.clear();
    f.window.SendMessage(kWmSysCommand, kScClose);
    EXPECT_FALSE(f.Native().alive);
    EXPECT_TRUE(f.window.finalMessage);
    EXPECT_EQ(f.window.GetId(), 0u);
    std::vector<uint32_t> seen;
    for (const Message& m : f.window.custom) {
        seen.push_back(m.id);
    }
    // The custom handler sees closing and destruction in this order. The system command that
    // started it is not in the list, so a handler has to watch for kWmClose instead.
    EXPECT_EQ(seen, (std::vector<uint32_t>{kWmClose, kWmDestroy, kWmNcDestroy}));
    // Gone: posting to it fails.
    Message message;
    message.id = 6690;
    EXPECT_FALSE(f.platform.PostMessage(id, message));
}

TEST(WindowImplBase, PaintDrawsBackToFrontWithStateImages) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    testing::RecordingCanvas canvas;
    f.window.Paint(canvas, Rect{0, 0, 600, 410});
    const auto pictures = canvas.Lines("picture");
    ASSERT_GE(pictures.size(), 3u);
    // The root layout's background comes first; drawn any later it would cover the pictures.
    EXPECT_EQ(canvas.lines.front(), "fill 0,0,600,410 #FFFFFFFF");
    EXPECT_EQ(pictures[0], "picture top 0,0,600,230");
    EXPECT_EQ(pictures[1], "picture min_no 538,6,556,24");
    EXPECT_EQ(pictures[2], "picture close_no 574,6,592,24");
    // The option's picture at its dest, the selected one while selected.
    const auto options = canvas.Lines("picture select");
    // The option's row starts at y = 382; its pos adds 2 and the picture's dest 2 more, giving
    // 386. The left edge is 19 + 0.
    EXPECT_EQ(options, (std::vector<std::string>{"picture select_hot 19,386,35,402"}));
    // Each pushed clip was popped again; one left over would cut off later drawing.
    EXPECT_TRUE(canvas.clips.empty());
    // Each picture is decoded once, however often it is drawn.
    const int decodes = f.platform.decodes;
    f.window.Paint(canvas, Rect{0, 0, 600, 410});
    EXPECT_EQ(f.platform.decodes, decodes);
}

}  // namespace
}  // namespace kyt::kit
