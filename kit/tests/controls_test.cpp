/*
 * Drives buttons and options with mouse messages sent to a test window and checks what follows:
 * the picture and text colour chosen for a state, the selection, the notes the window receives and
 * the control found under the mouse. The table of fallback pictures needs no window and feeds its
 * events to a lone button. Steps within a test build on each other, because hot, pressed and
 * selected states last from one message to the next.
 */
#include <gtest/gtest.h>

#include "kit/controls/button.h"
#include "kit/controls/option.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

TEST(Controls, StateImageFollowsTheMouseAndFallsBack) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* close = &f.Get<Button>("CloseBtn");
    const Point at = close->GetPos().Center();
    EXPECT_EQ(close->StateImage(), "common/close_no.png");
    f.Mouse(kWmMouseMove, at);
    EXPECT_EQ(close->StateImage(), "common/close_hot.png");
    EXPECT_EQ(f.window.GetPaintManager().CurrentToolTip(), u"关闭");
    f.Mouse(kWmLButtonDown, at);
    EXPECT_EQ(close->CurrentState(), ControlState::kPushed);
    // Held but outside: drawn normal, and no other control turns hot meanwhile.
    f.Mouse(kWmMouseMove, f.CenterOf("MinBtn"));
    EXPECT_EQ(close->StateImage(), "common/close_no.png");
    EXPECT_FALSE(f.Find("MinBtn")->IsHot());
    // The release over another button ends the press, and the leave after it has to take the
    // tooltip down.
    f.Mouse(kWmLButtonUp, f.CenterOf("MinBtn"));
    f.Mouse(kWmMouseLeave, at);
    EXPECT_EQ(f.window.GetPaintManager().CurrentToolTip(), u"");

    struct Case {
        const char* hot;
        const char* pushed;
        const char* disabled;
        ControlState state;
        const char* expected;
    };
    // An empty string stands for a picture that is not set. A pushed button falls back to the hot
    // picture and then to the normal one; a hot button never borrows the pushed picture, and a
    // disabled one goes straight to normal even when hot and pushed pictures are there.
    const Case cases[] = {
        {"h.png", "p.png", "d.png", ControlState::kPushed, "p.png"},
        {"h.png", "", "", ControlState::kPushed, "h.png"},
        {"", "", "", ControlState::kPushed, "n.png"},
        {"", "p.png", "", ControlState::kHot, "n.png"},
        {"h.png", "p.png", "", ControlState::kDisabled, "n.png"},
        {"h.png", "p.png", "d.png", ControlState::kDisabled, "d.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        Button button;
        button.SetPos(Rect{0, 0, 10, 10});
        button.SetNormalImage("n.png");
        button.SetHotImage(c.hot);
        button.SetPushedImage(c.pushed);
        button.SetDisabledImage(c.disabled);
        // Disabling is set directly, while the other states come from events. A pushed button gets
        // the enter first and then the press, as with a real mouse, both at a point inside its 10
        // by 10 rectangle.
        if (c.state == ControlState::kDisabled) {
            button.SetEnabled(false);
        } else {
            button.DoEvent({ControlEvent::Kind::kMouseEnter, {1, 1}, 0});
        }
        if (c.state == ControlState::kPushed) {
            button.DoEvent({ControlEvent::Kind::kButtonDown, {1, 1}, 0});
        }
        // The state is checked before the picture, so a failure shows whether the events or the
        // fallback went wrong.
        EXPECT_EQ(button.CurrentState(), c.state);
        EXPECT_EQ(button.StateImage(), c.expected);
    }
}

TEST(Controls, OptionTogglesAloneAndExcludesWithinAGroup) {
    WindowFixture f(R"(<Window size="300,100"><Container>
        <Option name="quick" float="true" pos="0,0,100,20" selected="true"
                normalimage="n.png" selectedimage="s.png" />
        <Option name="a" float="true" pos="0,30,100,50" group="g" selected="true" />
        <Option name="b" float="true" pos="0,60,100,80" group="g" />
        </Container></Window>)");
    ASSERT_TRUE(f.created) << f.window.SkinError();
    auto* quick = &f.Get<Option>("quick");
    EXPECT_EQ(quick->StateImage(), "s.png");
    f.Click(f.CenterOf("quick"));
    EXPECT_FALSE(quick->IsSelected());
    EXPECT_EQ(quick->StateImage(), "n.png");
    f.Click(f.CenterOf("quick"));
    EXPECT_TRUE(quick->IsSelected());
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click quick", "selectchanged quick",
                                                        "click quick", "selectchanged quick"}));

    f.Click(f.CenterOf("b"));
    EXPECT_TRUE(f.Get<Option>("b").IsSelected());
    EXPECT_FALSE(f.Get<Option>("a").IsSelected());
    f.Click(f.CenterOf("b"));  // a selected member of a group stays selected
    EXPECT_TRUE(f.Get<Option>("b").IsSelected());
    f.Get<Option>("a").Selected(true);  // from code: the same exclusion, no notes
    EXPECT_FALSE(f.Get<Option>("b").IsSelected());
    // Two clicks on quick gave 4 notes, the first click on b gave 2, and the second, which changes
    // nothing, gave only its click: 4 + 2 + 1 = 7. That leaves no room for a note from the option
    // that lost the selection.
    EXPECT_EQ(f.window.notes.size(), 7u);

    f.Get<Option>("a").SetEnabled(false);
    // The first click brings the selection back to b, so that the second, on the disabled option,
    // would show if it took effect.
    f.Click(f.CenterOf("b"));
    f.Click(f.CenterOf("a"));
    EXPECT_TRUE(f.Get<Option>("b").IsSelected());
}

TEST(Controls, TextColourFollowsTheState) {
    WindowFixture f;
    ASSERT_TRUE(f.created);
    auto* install = &f.Get<Button>("InstallationBtn");
    auto* link = &f.Get<Button>("Link");
    EXPECT_EQ(install->CurrentTextColor(), 0xFFFFFFFFu);
    // The text and background set after disabling must not bring the enabled text colour back.
    install->SetEnabled(false);
    install->SetText(u"安装中...");
    install->SetBkImage("common/installation_start.png");
    EXPECT_EQ(install->CurrentTextColor(), 0xFFCCCCCCu);
    EXPECT_EQ(link->CurrentTextColor(), 0xFF2684F0u);
    f.Mouse(kWmMouseMove, link->GetPos().Center());
    EXPECT_EQ(link->CurrentTextColor(), 0xFF4FA0FFu);

    testing::RecordingCanvas canvas;
    // Painting only the button's rectangle keeps the other controls' lines out. The one picture
    // expected is the background set above, filling the button from 238,320 to 238 + 123, 320 +
    // 42.
    f.window.Paint(canvas, install->GetPos());
    EXPECT_EQ(canvas.Lines("picture"),
              (std::vector<std::string>{"picture installation_start 238,320,361,362"}));
    const auto texts = canvas.Lines("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "text 238,320,361,362 \"安装中...\" font=1 color=#FFCCCCCC format=36");
}

// A label drawn over the buttons lets the mouse through to them.
TEST(Controls, HiddenControlsTakeNoMouseAndLeaveTheFlow) {
    // The fixed heights take 40 + 20 = 60 of the 100 pixels, so rest gets y 60 to 100; with middle
    // hidden it starts at 40 instead. The floating label takes no share of the column.
    WindowFixture f(R"(<Window size="100,100"><VerticalLayout>
        <Button name="top" height="40" />
        <Button name="middle" height="20" />
        <Button name="rest" />
        <Label name="over" float="true" pos="0,0,100,100" text="over everything" />
        </VerticalLayout></Window>)");
    ASSERT_TRUE(f.created);
    PaintManager& pm = f.window.GetPaintManager();
    pm.UpdateLayout();
    EXPECT_EQ(f.Get("rest").GetPos(), (Rect{0, 60, 100, 100}));
    // The point, 50,50, is taken while middle is still shown. Once middle is hidden, rest covers y
    // 40 to 100 and so has to be the control found there, although the label lies over it.
    const Point middle = f.CenterOf("middle");
    f.Get("middle").SetVisible(false);
    pm.UpdateLayout();
    EXPECT_EQ(f.Get("rest").GetPos(), (Rect{0, 40, 100, 100}));
    EXPECT_EQ(pm.FindControlAt(middle), pm.FindControl("rest"));
    f.Click(f.CenterOf("top"));
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click top"}));
    EXPECT_EQ(pm.HotControl(), &f.Get("top"));
    // Hiding the hot control has to clear it as the hot one at once, without waiting for another
    // mouse message.
    f.Get("top").SetVisible(false);
    EXPECT_EQ(pm.HotControl(), nullptr);
}

}  // namespace
}  // namespace kyt::kit
