/*
 * Turns skin markup into control trees and checks the results: places after layout, fonts and
 * window attributes, the sharing of room in a flow, and the exact text of errors. The builder
 * writes window attributes and fonts into the paint manager and returns the root control, or null
 * with the error filled in. A test then moves the root into the manager and runs the layout before
 * it reads positions. Markup comes either from an archive, by file name, or directly as a string.
 */
#include "kit/dialog_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kit/controls/edit.h"
#include "kit/controls/option.h"
#include "kit/tests/skin_fixture.h"

namespace kyt::kit {
namespace {

using testing::InstallerLikeArchive;
using testing::kInstallerLikeSkin;

// Packs the markup as the main.xml of a skin archive. The archive has to be set before Create,
// which looks the file up through the manager; that name is also what the error texts begin with.
// The caller owns the returned root until it moves it into the manager.
std::unique_ptr<Control> Build(PaintManager& manager, const std::string& markup,
                               std::string& error) {
    manager.SetArchive(ZipArchive::Open(InstallerLikeArchive(markup)));
    return DialogBuilder().Create("main.xml", manager, error);
}

TEST(DialogBuilder, PlacesTheNamedControlsInWindowCoordinates) {
    PaintManager manager;
    std::string error;
    auto root = Build(manager, kInstallerLikeSkin, error);
    ASSERT_TRUE(root) << error;
    // These values are read before SetRoot on purpose: building alone has to store the window's
    // attributes in the manager.
    EXPECT_EQ(manager.InitSize().cx, 600);
    EXPECT_EQ(manager.InitSize().cy, 410);
    EXPECT_EQ(manager.CaptionRect(), (Rect{0, 0, 0, 230}));
    // The local root is empty after this move, so later checks reach the tree through the manager.
    manager.SetRoot(std::move(root));
    manager.UpdateLayout();
    // Sizes are kept as width and height and turned into right and bottom edges for the
    // comparison: DirPathEd at 110,246 with 366 by 32 gives 110,246,476,278.
    struct Expected {
        const char* name;
        const char* kind;
        int x, y, width, height;
    };
    // Rows: 230 top, 6 shadow, 10 gap, 34 directory (y 246), 30 space (280), 10 gap,
    // 42 install (320), 20 gap, 28 bottom line (382).
    const Expected expected[] = {
        {"CloseBtn", "button", 574, 6, 18, 18},   {"MinBtn", "button", 538, 6, 18, 18},
        {"DirPathEd", "edit", 110, 246, 366, 32}, {"SetDirBtn", "button", 486, 246, 79, 34},
        {"SpaseLab", "label", 110, 280, 133, 30}, {"InstallationBtn", "button", 238, 320, 123, 42},
        {"QuickOpt", "option", 19, 384, 140, 20}, {"Link", "button", 515, 382, 80, 20},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        Control* control = manager.FindControl(e.name);
        // A missing control ends the test here, before the pointer is used.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->Kind(), e.kind);
        EXPECT_EQ(control->GetPos(), (Rect{e.x, e.y, e.x + e.width, e.y + e.height}));
    }
    EXPECT_EQ(manager.Root()->GetPos(), (Rect{0, 0, 600, 410}));
    EXPECT_TRUE(testing::Need<Option>(manager, "QuickOpt").IsSelected());
    EXPECT_EQ(testing::Need(manager, "Link").GetText(), u"许可使用协议");
    EXPECT_EQ(testing::Need(manager, "CloseBtn").GetToolTip(), u"关闭");
    EXPECT_EQ(manager.GetFont(2).size, 13);
    EXPECT_TRUE(manager.GetFont(2).bold);
    EXPECT_EQ(manager.GetFont(0).face, "微软雅黑");
    EXPECT_EQ(manager.GetFont(99).id, 3);  // the default font
}

TEST(DialogBuilder, FlowChildrenShareWhatIsLeft) {
    PaintManager manager;
    std::string error;
    // The hidden child asks for 500 pixels, more than the window has, so it would upset every
    // number below if it still took room or a gap.
    auto root = Build(manager, R"(<Window size="300,100">
        <HorizontalLayout inset="10,10,10,10" childpadding="5">
          <Control name="a" width="50" />
          <Control name="b" />
          <Control name="c" padding="2,3,4,5" />
          <Control name="hidden" visible="false" width="500" />
        </HorizontalLayout></Window>)",
                      error);
    ASSERT_TRUE(root) << error;
    manager.SetRoot(std::move(root));
    manager.UpdateLayout();
    // 280 inside the inset, less 50 fixed, 6 padding and two gaps of 5: 214 shared by two.
    EXPECT_EQ(testing::Need(manager, "a").GetPos(), (Rect{10, 10, 60, 90}));
    // Each share is 214 / 2 = 107. b starts one gap after a, at 60 + 5 = 65, and ends at 172.
    EXPECT_EQ(testing::Need(manager, "b").GetPos(), (Rect{65, 10, 172, 90}));
    // Padding reads left, top, right, bottom: c starts at 172 + 5 + 2 = 179 and ends at 179 + 107
    // = 286, which leaves its right padding of 4 before the inset edge at 290. Vertically it runs
    // from 10 + 3 to 90 - 5.
    EXPECT_EQ(testing::Need(manager, "c").GetPos(), (Rect{179, 13, 286, 85}));
}

TEST(DialogBuilder, ErrorsNameTheFileAndLine) {
    struct Case {
        const char* markup;
        const char* error;
    };
    const Case cases[] = {
        {"<Window><Control/>", "main.xml: line 1: element <Window> is not closed"},
        {"<Dialog><Control/></Dialog>", "main.xml: line 1: the root element must be <Window>"},
        {"<Window/>", "main.xml: line 1: <Window> holds no control"},
        {"<Window><Control/><Control/></Window>",
         "main.xml: line 1: <Window> holds one root control"},
        {"<Window sizebox=\"4,4,4,4\"><Control/></Window>",
         "main.xml: line 1: <Window> has no attribute sizebox"},
        {"<Window size=\"600\"><Control/></Window>",
         "main.xml: line 1: <Window> size=\"600\" does not read"},
        {"<Window>\n<Font name=\"x\"/><Control/></Window>", "main.xml: line 2: <Font> needs an id"},
        {"<Window><Font id=\"0\" size=\"0\"/><Control/></Window>",
         "main.xml: line 1: <Font> size=\"0\" does not read"},
        {"<Window><Font id=\"0\" weight=\"700\"/><Control/></Window>",
         "main.xml: line 1: <Font> has no attribute weight"},
        {"<Window>\n\n<Slider/></Window>", "main.xml: line 3: unknown element <Slider>"},
        {"<Window><Button colour=\"#FFFFFFFF\"/></Window>",
         "main.xml: line 1: <Button> colour=\"#FFFFFFFF\": unknown or malformed"},
        {"<Window><Button pos=\"1,2,3\"/></Window>",
         "main.xml: line 1: <Button> pos=\"1,2,3\": unknown or malformed"},
        {"<Window><Button float=\"yes\"/></Window>",
         "main.xml: line 1: <Button> float=\"yes\": unknown or malformed"},
        {"<Window><Edit readonly=\"true\" selected=\"true\"/></Window>",
         "main.xml: line 1: <Edit> selected=\"true\": unknown or malformed"},
        {"<Window><Label align=\"middle\"/></Window>",
         "main.xml: line 1: <Label> align=\"middle\": unknown or malformed"},
        {"<Window><Button>\n<Label/></Button></Window>",
         "main.xml: line 2: <Button> holds no controls"},
        {"<Window><VerticalLayout><Control bkimage=\"file='a.png\"/></VerticalLayout></Window>",
         "main.xml: line 1: <Control> bkimage=\"file='a.png\": unknown or malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // A new manager for each case keeps fonts and attributes read before one error from
        // reaching the next case.
        PaintManager manager;
        std::string error;
        EXPECT_FALSE(Build(manager, c.markup, error));
        // The whole text is compared, so a change of wording in the builder has to be made in the
        // table too.
        EXPECT_EQ(error, c.error);
    }
    PaintManager manager;
    std::string error;
    // No archive is set on this manager. The name comes from the caller and there is no line to
    // report, because no markup was read.
    EXPECT_FALSE(DialogBuilder().Create("Other.xml", manager, error));
    EXPECT_EQ(error, "Other.xml: not in the skin archive");
}

// The installer's own skin builds with this kit and gives its window the named controls.
TEST(DialogBuilder, BuildsTheInstallersSkin) {
    std::ifstream file(KYT_SOURCE_DIR "/installer/skin/Main.xml", std::ios::binary);
    if (!file) {
        GTEST_SKIP() << "installer/skin/Main.xml is not in this tree";
    }
    std::stringstream markup;
    markup << file.rdbuf();
    PaintManager manager;
    std::string error;
    // The markup is passed as text and no archive is set, so the build must not depend on the
    // pictures the skin names.
    auto root = DialogBuilder().CreateFromMarkup(markup.str(), manager, error);
    ASSERT_TRUE(root) << error;
    manager.SetRoot(std::move(root));
    manager.UpdateLayout();
    for (const char* name : {"CloseBtn", "MinBtn", "DirPathEd", "SetDirBtn", "SpaseLab",
                             "InstallationBtn", "QuickOpt", "Link"}) {
        // An expectation rather than an assertion, so that one run lists every missing name.
        EXPECT_NE(manager.FindControl(name), nullptr) << name;
    }
    EXPECT_EQ(testing::Need(manager, "DirPathEd").GetPos(), (Rect{110, 246, 476, 278}));
}

}  // namespace
}  // namespace kyt::kit
