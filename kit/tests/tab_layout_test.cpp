// The tab layout: one child shown at a time, the others hidden to the mouse and the
// automation.
#include "kit/controls/tab_layout.h"

#include <gtest/gtest.h>

#include "kit/automation.h"
#include "kit/dialog_builder.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

// Starts on the second page, since selectedid counts from 0. The button above takes 20 pixels and
// the left inset 10, so a page's top left corner is at 10,20.
const char* kTabSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="300,200">
  <VerticalLayout>
    <Button name="TopBtn" height="20" />
    <TabLayout name="Pages" selectedid="1" inset="10,0,0,0">
      <VerticalLayout name="TasksPage"><Button name="AddBtn" height="30" /></VerticalLayout>
      <VerticalLayout name="LogPage"><Button name="ExportBtn" height="30" /></VerticalLayout>
      <Control name="AboutPage" />
    </TabLayout>
  </VerticalLayout>
</Window>
)";

// One word per control in listing order, with + for visible and - for hidden. The button and the
// tab layout are left out, as they stay the same whichever page is shown.
std::string States(WindowFixture& f) {
    std::string states;
    for (const ControlInfo& info : ListControls(f.window)) {
        if (info.name != "TopBtn" && info.name != "Pages") {
            states += info.name + (info.visible ? "+ " : "- ");
        }
    }
    return states;
}

TEST(TabLayout, ShowsTheSelectedChildAndHidesTheOthers) {
    WindowFixture f(kTabSkin);
    ASSERT_TRUE(f.created) << f.window.SkinError();
    auto& pages = f.Get<TabLayout>("Pages");
    EXPECT_EQ(pages.Kind(), "tablayout");
    EXPECT_EQ(pages.GetCurSel(), 1);
    // ExportBtn and AddBtn follow the page they are in: a control inside a hidden page is reported
    // as hidden too.
    EXPECT_EQ(States(f), "TasksPage- AddBtn- LogPage+ ExportBtn+ AboutPage- ");
    EXPECT_EQ(f.Find("LogPage")->GetPos(), (Rect{10, 20, 300, 200}));  // fills it, less the inset

    EXPECT_TRUE(pages.SelectItem(0));
    EXPECT_EQ(States(f), "TasksPage+ AddBtn+ LogPage- ExportBtn- AboutPage- ");
    // Checked right after the switch: the page that was hidden has a proper layout, and the
    // button's 30 pixels run from 20 to 50.
    EXPECT_EQ(f.Find("AddBtn")->GetPos(), (Rect{10, 20, 300, 50}));
    // A control on a hidden page cannot be clicked by name, so the notes below hold a single click
    // although two were tried.
    EXPECT_EQ(ClickControl(f.window, "ExportBtn"), kAutomationNotFound);
    EXPECT_EQ(ClickControl(f.window, "AddBtn"), kAutomationOk);
    EXPECT_EQ(f.window.notes, (std::vector<std::string>{"click AddBtn"}));

    // With three children the valid indexes are 0 to 2. Anything else returns false and leaves the
    // current page showing.
    EXPECT_FALSE(pages.SelectItem(3));
    EXPECT_FALSE(pages.SelectItem(-1));
    EXPECT_EQ(pages.GetCurSel(), 0);
    EXPECT_TRUE(pages.SelectItem(2));
    EXPECT_EQ(States(f), "TasksPage- AddBtn- LogPage- ExportBtn- AboutPage+ ");
}

TEST(TabLayout, ASelectionPastItsChildrenShowsNoneAndBadValuesFail) {
    PaintManager manager;
    std::string error;
    // Markup is more lenient than SelectItem: an index past the children still builds, but the
    // selection becomes -1 and no child is shown.
    auto built = DialogBuilder().CreateFromMarkup(
        R"(<Window><TabLayout selectedid="5"><Control /><Control /></TabLayout></Window>)", manager,
        error);
    ASSERT_TRUE(built) << error;
    auto& pages = dynamic_cast<TabLayout&>(*built);
    EXPECT_EQ(pages.GetCurSel(), -1);
    EXPECT_FALSE(pages.At(0)->IsVisible());
    EXPECT_FALSE(pages.At(1)->IsVisible());
    // Default: the first.
    built = DialogBuilder().CreateFromMarkup(
        R"(<Window><TabLayout><Control /><Control /></TabLayout></Window>)", manager, error);
    ASSERT_TRUE(built) << error;
    EXPECT_TRUE(dynamic_cast<TabLayout&>(*built).At(0)->IsVisible());
    EXPECT_FALSE(dynamic_cast<TabLayout&>(*built).At(1)->IsVisible());
    // A negative, non-numeric or empty index is refused while building, unlike one that is merely
    // too large.
    for (const char* bad : {"-1", "x", ""}) {
        const std::string markup =
            std::string(R"(<Window><TabLayout selectedid=")") + bad + R"(" /></Window>)";
        EXPECT_FALSE(DialogBuilder().CreateFromMarkup(markup, manager, error)) << bad;
    }
}

}  // namespace
}  // namespace kyt::kit
