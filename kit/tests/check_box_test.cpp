// The check box: toggling on its own, its notifications, and the box it draws without
// pictures.
#include "kit/controls/check_box.h"

#include <gtest/gtest.h>

#include "kit/automation.h"
#include "kit/dialog_builder.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

// The four widths add up to the window's 300 pixels, so LogChk covers x 0 to 100 and PicChk x 100
// to 200, each over the full height of 100; the drawing test counts on these numbers. PicChk and
// AOpt start selected so that a click on LogChk would show if it cleared them.
const char* kCheckSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,100">
  <HorizontalLayout>
    <CheckBox name="LogChk" width="100" text="日志" textcolor="#FF333333" />
    <CheckBox name="PicChk" width="100" selected="true" normalimage="common/select_no.png"
              selectedimage="common/select_hot.png" />
    <Option name="AOpt" width="50" group="g" selected="true" />
    <Option name="BOpt" width="50" group="g" />
  </HorizontalLayout>
</Window>
)";

TEST(CheckBox, EachClickTogglesItAndNotifies) {
    WindowFixture f(kCheckSkin);
    ASSERT_TRUE(f.created) << f.window.SkinError();
    auto& box = f.Get<CheckBox>("LogChk");
    EXPECT_EQ(box.Kind(), "checkbox");
    EXPECT_FALSE(box.IsSelected());
    f.Click(f.CenterOf("LogChk"));
    EXPECT_TRUE(box.IsSelected());
    // A click through the automation has to have the same effect as the mouse: it toggles the box
    // back and adds the same two notes in the same order.
    EXPECT_EQ(ClickControl(f.window, "LogChk"), kAutomationOk);
    EXPECT_FALSE(box.IsSelected());
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click LogChk", "selectchanged LogChk",
                                                        "click LogChk", "selectchanged LogChk"}));
    // Options of a group and other check boxes are left as they were.
    f.Click(f.CenterOf("LogChk"));
    EXPECT_TRUE(f.Get<CheckBox>("PicChk").IsSelected());
    EXPECT_TRUE(f.Get<Option>("AOpt").IsSelected());
    // The third click left the box selected, so this is a real change, and the count still has to
    // stay at three clicks times two notes, 6.
    box.Selected(false);  // from code: nothing sent
    EXPECT_EQ(f.window.notes.size(), 6u);
    for (const ControlInfo& info : ListControls(f.window)) {
        if (info.name == "PicChk") {
            EXPECT_TRUE(info.selected);
            EXPECT_EQ(info.kind, "checkbox");
        }
    }
}

TEST(CheckBox, DrawsATickedBoxWithoutPicturesAndTheTextRightOfIt) {
    WindowFixture f(kCheckSkin);
    ASSERT_TRUE(f.created) << f.window.SkinError();
    auto& box = f.Get<CheckBox>("LogChk");
    auto paint = [&] {
        testing::RecordingCanvas canvas;
        f.window.Paint(canvas, box.GetPos());
        return canvas;
    };
    // The box is 13 pixels, centred in the 100-pixel height (top 43), 4 pixels before the text.
    const testing::RecordingCanvas clear = paint();
    // The inside is the square from 0,43 to 13,56 less one pixel on each side, filled white.
    EXPECT_EQ(clear.Lines("fill 1,44,12,55"),
              (std::vector<std::string>{"fill 1,44,12,55 #FFFFFFFF"}));
    // The top edge is a strip one pixel high in the control's text colour.
    EXPECT_EQ(clear.Lines("fill 0,43,13,44"),
              (std::vector<std::string>{"fill 0,43,13,44 #FF333333"}));
    ASSERT_EQ(clear.Lines("text").size(), 1u);
    // The text starts at 13 + 4 = 17. Finding the prefix at position 0 leaves the font, colour and
    // format that follow it open.
    EXPECT_EQ(clear.Lines("text")[0].rfind("text 17,0,100,100 \"日志\"", 0), 0u);
    box.Selected(true);
    const testing::RecordingCanvas ticked = paint();
    // Counting against the clear box keeps the check independent of how many fills the box itself
    // takes.
    EXPECT_EQ(ticked.Lines("fill").size(), clear.Lines("fill").size() + 8);  // the tick's dots
    EXPECT_TRUE(ticked.Lines("picture").empty());

    // With pictures it is an option's look.
    testing::RecordingCanvas pictured;
    f.window.Paint(pictured, f.Get("PicChk").GetPos());
    EXPECT_EQ(pictured.Lines("picture"),
              (std::vector<std::string>{"picture select_hot 100,0,200,100"}));
}

TEST(CheckBox, TakesNoGroup) {
    PaintManager manager;
    std::string error;
    EXPECT_FALSE(DialogBuilder().CreateFromMarkup(R"(<Window><CheckBox group="g" /></Window>)",
                                                  manager, error));
    // Only the attribute's name is looked for, so the rest of the message may change.
    EXPECT_NE(error.find("group"), std::string::npos) << error;
}

}  // namespace
}  // namespace kyt::kit
