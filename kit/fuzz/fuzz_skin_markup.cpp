// Skin files: any bytes through the markup reader and the dialog builder, then the tree
// laid out, hit-tested, clicked and painted onto a canvas that draws nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/dialog_builder.h"
#include "kit/paint_manager.h"

namespace {

// Counts nested clips while drawing nothing, so painting code that pops more than it pushed traps
// at once.
class NullCanvas : public kyt::kit::Canvas {
  public:
    void FillRect(const kyt::kit::Rect&, kyt::kit::Color) override {}
    void DrawPicture(const kyt::kit::Picture&, const kyt::kit::Rect&,
                     const kyt::kit::Rect&) override {}
    void DrawText(const kyt::kit::Rect&, std::u16string_view, const kyt::kit::FontSpec&,
                  kyt::kit::Color, unsigned) override {}
    int MeasureText(std::u16string_view text, const kyt::kit::FontSpec&) override {
        // One pixel per UTF-16 unit, so text has a width without a real font.
        return static_cast<int>(text.size());
    }
    void PushClip(const kyt::kit::Rect&) override { ++depth; }
    void PopClip() override {
        if (--depth < 0) {
            __builtin_trap();  // unbalanced clips
        }
    }
    int depth = 0;
};

}  // namespace

// Markup that is refused ends the run early; a tree that builds goes on through layout, input and
// painting.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kyt::kit;
    const std::string_view markup(reinterpret_cast<const char*>(data), size);
    PaintManager manager;
    std::string error;
    std::unique_ptr<Control> root = DialogBuilder().CreateFromMarkup(markup, manager, error);
    if (!root) {
        return 0;
    }
    manager.SetRoot(std::move(root));
    manager.UpdateLayout();
    intptr_t result = 0;
    // A grid of 12 rows (y 0 to 407) by 16 columns (x 0 to 615), 192 points in all. At each one
    // the character and the key are sent between press and release, to reach the code that handles
    // keys during a press.
    for (int y = 0; y < 420; y += 37) {
        for (int x = 0; x < 620; x += 41) {
            manager.MessageHandler(PointMessage(kWmNcHitTest, {x, y}), result);
            manager.MessageHandler(PointMessage(kWmLButtonDown, {x, y}), result);
            manager.MessageHandler(Message{kWmChar, u'a', 0, {}, {}}, result);
            manager.MessageHandler(Message{kWmKeyDown, kVkLeft, 0, {}, {}}, result);
            manager.MessageHandler(PointMessage(kWmLButtonUp, {x, y}), result);
        }
    }
    NullCanvas canvas;
    manager.Paint(canvas, Rect{0, 0, 2000, 2000});
    // Catches clips left open at the end; PopClip catches those closed too often.
    if (canvas.depth != 0) {
        __builtin_trap();
    }
    return 0;
}
