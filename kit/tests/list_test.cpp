// The list: rows as controls, selection, scrolling, the mouse, wheel and keys, its markup
// and its drawing.
#include "kit/controls/list.h"

#include <gtest/gtest.h>

#include "kit/automation.h"
#include "kit/dialog_builder.h"
#include "kit/tests/recording_canvas.h"
#include "kit/tests/test_window.h"

namespace kyt::kit {
namespace {

using testing::WindowFixture;

// A 100-pixel list of 20-pixel rows (five shown) at the top of a 400 x 300 window.
const char* kListSkin = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300">
  <VerticalLayout>
    <List name="TaskList" height="100" columns="40,100,60" rowheight="20"
          itembkcolor="#FFFFFFFF" itemaltbkcolor="#FFEEEEEE" itemselectedbkcolor="#FF0050C8"
          itemhotbkcolor="#FFDDDDFF" itemtextcolor="#FF333333" textpadding="4,0,4,0" />
    <Edit name="NameEd" height="30" />
    <Control />
  </VerticalLayout>
</Window>
)";

// Builds `count` rows of three cells. The visible numbers start at 1 while the list's indexes
// start at 0, so Row(2) holds "3" and "D:\site3".
std::vector<std::vector<std::u16string>> Rows(int count) {
    std::vector<std::vector<std::u16string>> rows;
    for (int i = 1; i <= count; ++i) {
        std::u16string n;
        // The digits are ASCII, so each char widens to one UTF-16 unit without a conversion.
        for (char c : std::to_string(i)) {
            n.push_back(static_cast<char16_t>(c));
        }
        rows.push_back({n, u"D:\\site" + n, u"是"});
    }
    return rows;
}

// Twelve rows in a box that shows five, so the scroll positions run from 0 to 12 - 5 = 7; most
// numbers in the tests below follow from that. Select and activate notifications are collected in
// `notes`.
class ListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so the tests can rely on
        // the window being there.
        ASSERT_TRUE(f.created) << f.window.SkinError();
        f.window.AddNotifyRoute(kNotifyItemSelect, [this](Notify& n) { Note("itemselect", n); });
        f.window.AddNotifyRoute(kNotifyItemActivate,
                                [this](Notify& n) { Note("itemactivate", n); });
        list().SetRows(Rows(12));
        // The fixture's own layout ran while the list still had no rows, so lay out again now that
        // it has them.
        f.window.GetPaintManager().UpdateLayout();
    }
    // Writes "type sender wParam". The last part is the row's index from 0, so a click on
    // TaskList.2 is noted as "itemselect TaskList 1".
    void Note(const std::string& type, Notify& n) {
        notes.push_back(type + " " + n.sender->GetName() + " " + std::to_string(n.wParam));
    }
    List& list() { return f.Get<List>("TaskList"); }
    // Takes a new listing on each call and returns a pointer into `infos`, or null when the name
    // is not listed. The next call replaces the vector, so finish with one result before asking
    // for another.
    const ControlInfo* Info(const std::string& name) {
        infos = ListControls(f.window);
        for (const ControlInfo& info : infos) {
            if (info.name == name) {
                return &info;
            }
        }
        return nullptr;
    }
    void Wheel(Point at, int delta) { f.window.HandleMessage(WheelMessage(at, delta)); }

    WindowFixture f{kListSkin};
    std::vector<std::string> notes;
    std::vector<ControlInfo> infos;
};

TEST_F(ListTest, RowsAreNamedControlsInTheirDrawnRects) {
    EXPECT_EQ(list().Kind(), "list");
    EXPECT_EQ(list().RowCount(), 12u);
    EXPECT_EQ(list().VisibleRows(), 5u);
    EXPECT_EQ(list().Row(2), (std::vector<std::u16string>{u"3", u"D:\\site3", u"是"}));
    EXPECT_TRUE(list().Row(12).empty());
    const ControlInfo* third = Info("TaskList.3");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->kind, "listrow");
    // The name counts from 1, so TaskList.3 is index 2: its top is 2 * 20 = 40 and its bottom 60.
    EXPECT_EQ(third->rect, (Rect{0, 40, 400, 60}));
    EXPECT_EQ(third->text, u"3 | D:\\site3 | 是");
    EXPECT_TRUE(third->visible);
    EXPECT_FALSE(third->selected);
    // A row outside the box is still listed under its name, but as not visible and with an empty
    // rect.
    const ControlInfo* sixth = Info("TaskList.6");
    ASSERT_NE(sixth, nullptr);
    EXPECT_FALSE(sixth->visible);  // below the box
    EXPECT_TRUE(sixth->rect.Empty());
    // The list first, then its rows, then what follows it.
    std::vector<std::string> names;
    for (const ControlInfo& info : ListControls(f.window)) {
        names.push_back(info.name);
    }
    EXPECT_EQ(names.front(), "TaskList");
    // The list itself takes place 0, so row n stands at place n, hidden rows included, and the
    // next control at 13.
    EXPECT_EQ(names[12], "TaskList.12");
    EXPECT_EQ(names[13], "NameEd");
}

TEST_F(ListTest, SelectionScrollsIntoViewAndSendsNothingFromCode) {
    // Index 7 lies below the box. The least scroll that shows it makes it the fifth row shown: 7 -
    // 5 + 1 = 3.
    list().SelectItem(7);
    EXPECT_EQ(list().GetCurSel(), 7);
    EXPECT_EQ(list().FirstVisible(), 3);  // row 8 is the last shown
    EXPECT_TRUE(Info("TaskList.8")->selected);
    // Four rows below the first one shown: (7 - 3) * 20 = 80.
    EXPECT_EQ(Info("TaskList.8")->rect, (Rect{0, 80, 400, 100}));
    EXPECT_FALSE(Info("TaskList.3")->visible);
    list().SelectItem(1);
    EXPECT_EQ(list().FirstVisible(), 1);  // scrolled up just enough
    list().SelectItem(12);                // past the end: nothing changes
    EXPECT_EQ(list().GetCurSel(), 1);
    // Unlike an index past the end, -1 is accepted and clears the selection.
    list().SelectItem(-1);
    EXPECT_EQ(list().GetCurSel(), -1);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ListTest, ScrollIsClampedSoTheBoxStaysFull) {
    // Seven is the last position with five rows still below the top edge, so 8 and 100 stop there,
    // and -4 stops at 0.
    const struct {
        int to;
        int first;
    } cases[] = {{3, 3}, {7, 7}, {8, 7}, {100, 7}, {-4, 0}};
    for (const auto& c : cases) {
        list().ScrollTo(c.to);
        EXPECT_EQ(list().FirstVisible(), c.first) << c.to;
    }
    list().ScrollTo(7);
    EXPECT_EQ(Info("TaskList.8")->rect, (Rect{0, 0, 400, 20}));
    EXPECT_TRUE(Info("TaskList.12")->visible);
}

TEST_F(ListTest, SetRowsKeepsWhatStillFitsAndNotifiesNothing) {
    list().ScrollTo(7);
    list().SelectItem(9);
    list().SetRows(Rows(11));  // row 10 is still there; the scroll clamps to 6
    EXPECT_EQ(list().GetCurSel(), 9);
    EXPECT_EQ(list().FirstVisible(), 6);
    // Index 9 no longer exists, so the selection is dropped instead of moving to another row.
    // Three rows fit in the box, which leaves 0 as the only scroll position.
    list().SetRows(Rows(3));
    EXPECT_EQ(list().GetCurSel(), -1);
    EXPECT_EQ(list().FirstVisible(), 0);
    EXPECT_EQ(Info("TaskList.4"), nullptr);
    EXPECT_TRUE(Info("TaskList.3")->visible);
    list().SetRows({});
    EXPECT_EQ(list().RowCount(), 0u);
    EXPECT_EQ(Info("TaskList.1"), nullptr);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ListTest, AClickSelectsTheRowAndADoubleClickActivatesIt) {
    f.Click(f.CenterOf("TaskList.2"));
    EXPECT_EQ(list().GetCurSel(), 1);
    // The focus goes to the list and not to the row control that was hit; the keys depend on this.
    EXPECT_EQ(f.window.GetPaintManager().FocusedControl(), &list());
    const Point third = f.CenterOf("TaskList.3");
    // A double click as the platform sends it: down, up, double click, up. The first press selects
    // the row, and the double click then adds only the activation, with no second itemselect.
    f.Mouse(kWmLButtonDown, third);
    f.Mouse(kWmLButtonUp, third);
    f.Mouse(kWmLButtonDblClk, third);
    f.Mouse(kWmLButtonUp, third);
    EXPECT_EQ(notes, (std::vector<std::string>{"itemselect TaskList 1", "itemselect TaskList 2",
                                               "itemactivate TaskList 2"}));
    // Through the automation, as `kythost ui click` does.
    EXPECT_EQ(ClickControl(f.window, "TaskList.5"), kAutomationOk);
    EXPECT_EQ(list().GetCurSel(), 4);
    // The list is still at the top, so only rows 1 to 5 can be clicked. A row out of view counts
    // as not found and is not scrolled to.
    EXPECT_EQ(ClickControl(f.window, "TaskList.9"), kAutomationNotFound);  // scrolled out
}

TEST_F(ListTest, AHandlerMayReplaceTheRowsOfTheClick) {
    // This route is added after the one from SetUp and takes its place. It removes the clicked row
    // while the click is still being handled.
    f.window.AddNotifyRoute(kNotifyItemSelect, [this](Notify&) { list().SetRows(Rows(1)); });
    f.Click(f.CenterOf("TaskList.4"));  // its row control is gone when the handler returns
    EXPECT_EQ(list().RowCount(), 1u);
    EXPECT_EQ(list().GetCurSel(), -1);
    // The pushed control must be let go with its row, or the manager would keep a pointer to a
    // control that no longer exists.
    EXPECT_EQ(f.window.GetPaintManager().PushedControl(), nullptr);
    // Hot tracking has to work on the new row too; y = 10 is inside its 0 to 20.
    f.Mouse(kWmMouseMove, {200, 10});
    EXPECT_TRUE(f.Find("TaskList.1")->IsHot());
}

TEST_F(ListTest, KeysMoveTheSelectionWhileTheListHasTheFocus) {
    f.Key(kVkDown);  // no focus yet
    EXPECT_EQ(list().GetCurSel(), -1);
    f.Click(f.CenterOf("TaskList.5"));
    notes.clear();
    f.Key(kVkDown);
    EXPECT_EQ(list().GetCurSel(), 5);
    // Index 5 is the sixth row, so the list scrolls by one to show it.
    EXPECT_EQ(list().FirstVisible(), 1);  // followed into view
    f.Key(kVkUp);
    f.Key(kVkUp);
    EXPECT_EQ(list().GetCurSel(), 3);
    // Selecting from code sends nothing, so the notes below end with the second Up, which reached
    // index 3.
    list().SelectItem(0);
    f.Key(kVkUp);  // at the top: nothing to move to, nothing sent
    EXPECT_EQ(notes, (std::vector<std::string>{"itemselect TaskList 5", "itemselect TaskList 4",
                                               "itemselect TaskList 3"}));
}

TEST_F(ListTest, TheWheelScrollsTheListUnderTheMouse) {
    const Point over = f.CenterOf("TaskList.2");
    // One notch is 120 and moves three rows; a negative delta moves down the list.
    Wheel(over, -120);
    EXPECT_EQ(list().FirstVisible(), 3);
    Wheel(over, -60);  // half a notch waits for the other half
    EXPECT_EQ(list().FirstVisible(), 3);
    Wheel(over, -60);
    EXPECT_EQ(list().FirstVisible(), 6);
    // Two notches would give 6 + 6 = 12, which is clamped to 7. The next notch up counts from
    // there: 7 - 3 = 4.
    Wheel(over, -240);
    EXPECT_EQ(list().FirstVisible(), 7);
    Wheel(over, 120);
    EXPECT_EQ(list().FirstVisible(), 4);
    Wheel(f.CenterOf("NameEd"), -120);  // not over the list
    EXPECT_EQ(list().FirstVisible(), 4);
    list().SetEnabled(false);
    Wheel(over, 120);
    EXPECT_EQ(list().FirstVisible(), 4);
    EXPECT_TRUE(notes.empty());
}

TEST_F(ListTest, SelectThroughTheAutomationActsAsAClick) {
    // The row argument counts from 1 as the names do, so 10 selects index 9. As with a click, the
    // list takes the focus and one itemselect is sent; the row is also scrolled into view.
    EXPECT_EQ(SelectListRow(f.window, "TaskList", 10), kAutomationOk);
    EXPECT_EQ(list().GetCurSel(), 9);
    EXPECT_TRUE(Info("TaskList.10")->visible);
    EXPECT_EQ(f.window.GetPaintManager().FocusedControl(), &list());
    EXPECT_EQ(notes, (std::vector<std::string>{"itemselect TaskList 9"}));
    // Rows 0 and 13 lie on either side of the valid 1 to 12. NameEd exists but is no list, which
    // is a bad parameter, while an unknown name is not found.
    const struct {
        const char* name;
        std::size_t row;
        uint32_t code;
    } errors[] = {{"TaskList", 0, kAutomationInvalidParameter},
                  {"TaskList", 13, kAutomationInvalidParameter},
                  {"NameEd", 1, kAutomationInvalidParameter},
                  {"NoList", 1, kAutomationNotFound}};
    for (const auto& e : errors) {
        EXPECT_EQ(SelectListRow(f.window, e.name, e.row), e.code) << e.name << " " << e.row;
    }
    list().SetEnabled(false);
    EXPECT_EQ(SelectListRow(f.window, "TaskList", 1), kAutomationAccessDenied);
    // The list is still disabled here, so being hidden is reported ahead of being disabled.
    list().SetVisible(false);
    EXPECT_EQ(SelectListRow(f.window, "TaskList", 1), kAutomationNotFound);
    EXPECT_EQ(notes.size(), 1u);
}

TEST_F(ListTest, DrawsRowColoursAndCellsByTheColumns) {
    list().SelectItem(1);
    f.Mouse(kWmMouseMove, f.CenterOf("TaskList.3"));
    testing::RecordingCanvas canvas;
    RenderWindow(f.window, canvas);
    // The prefix keeps the fills that start at the left edge, here one per shown row.
    const std::vector<std::string> fills = canvas.Lines("fill 0,");
    // Odd indexes take the alternate colour, as index 3 shows. Selection replaces it at index 1,
    // and the hot colour replaces the plain one at index 2.
    EXPECT_EQ(fills,
              (std::vector<std::string>{"fill 0,0,400,20 #FFFFFFFF", "fill 0,20,400,40 #FF0050C8",
                                        "fill 0,40,400,60 #FFDDDDFF", "fill 0,60,400,80 #FFEEEEEE",
                                        "fill 0,80,400,100 #FFFFFFFF"}));
    const std::vector<std::string> cells = canvas.Lines("text ");
    ASSERT_GE(cells.size(), 3u);
    // 40, 100, then the rest of the row; the text padding inside each.
    EXPECT_EQ(cells[0].rfind("text 4,0,36,20 \"1\"", 0), 0u) << cells[0];
    EXPECT_EQ(cells[1].rfind("text 44,0,136,20 \"D:\\site1\"", 0), 0u) << cells[1];
    EXPECT_EQ(cells[2].rfind("text 144,0,396,20 \"是\"", 0), 0u) << cells[2];
    EXPECT_NE(cells[0].find("color=#FF333333"), std::string::npos);
}

TEST(ListMarkup, ReadsItsAttributesAndRefusesBadOnes) {
    PaintManager manager;
    std::string error;
    auto built = DialogBuilder().CreateFromMarkup(
        R"(<Window><List name="L" columns="40,44,300,56" rowheight="24" /></Window>)", manager,
        error);
    ASSERT_TRUE(built) << error;
    // The builder returns the control inside the Window element, not something for the window
    // itself.
    auto* list = dynamic_cast<List*>(built.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Columns(), (std::vector<int>{40, 44, 300, 56}));
    EXPECT_EQ(list->RowHeight(), 24);
    EXPECT_EQ(
        DialogBuilder().CreateFromMarkup(R"(<Window><List /></Window>)", manager, error)->Kind(),
        "list");
    // In turn: an empty width, no widths, a negative width, a zero row height, a colour that is
    // not in hex, and a child element, which a list does not take.
    for (const char* bad : {R"(<List columns="40,,3" />)", R"(<List columns="" />)",
                            R"(<List columns="-1" />)", R"(<List rowheight="0" />)",
                            R"(<List itembkcolor="blue" />)", R"(<List><Button /></List>)"}) {
        const std::string markup = std::string("<Window>") + bad + "</Window>";
        EXPECT_EQ(DialogBuilder().CreateFromMarkup(markup, manager, error), nullptr) << bad;
    }
}

}  // namespace
}  // namespace kyt::kit
