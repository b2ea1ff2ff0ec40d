// The list's markup attributes and its drawing.
#include <algorithm>

#include "kit/controls/list.h"
#include "kit/markup/values.h"
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

// "40,44,300,56": widths of at least zero, one at least.
bool ParseColumns(std::string_view value, std::vector<int>& widths) {
    // Parsed into a local list, so a bad width leaves the caller's columns untouched.
    std::vector<int> parsed;
    std::size_t start = 0;
    while (true) {
        // After the last comma find gives npos; min turns that into the end of the text, which
        // ends the loop. For "40,44" the pieces are characters 0-2 and 3-5.
        const std::size_t end = std::min(value.find(',', start), value.size());
        int width = 0;
        if (!ParseInt(value.substr(start, end - start), width) || width < 0) {
            return false;
        }
        parsed.push_back(width);
        if (end == value.size()) {
            break;
        }
        start = end + 1;
    }
    widths = std::move(parsed);
    return true;
}

// The cells' rects in `row`: by the columns (the last takes the rest), or equal shares.
std::vector<Rect> CellRects(const Rect& row, const std::vector<int>& columns, std::size_t cells) {
    std::vector<Rect> rects;
    if (columns.empty()) {
        const int count = static_cast<int>(cells);
        for (int i = 0; i < count; ++i) {
            // Multiplying before dividing leaves no gaps and loses no pixels: three cells in a row
            // 100 wide from 0 get 0-33, 33-66 and 66-100.
            rects.push_back({row.left + row.Width() * i / count, row.top,
                             row.left + row.Width() * (i + 1) / count, row.bottom});
        }
        return rects;
    }
    int x = row.left;
    // Stops at the row's right edge, so there may be fewer rects than cells. Columns 40,44,300,56
    // in a row from 0 to 100 give 0-40, 40-84 and 84-100; the fourth cell gets none.
    for (std::size_t i = 0; i < cells && i < columns.size() && x < row.right; ++i) {
        const int right = i + 1 == columns.size() ? row.right : std::min(row.right, x + columns[i]);
        rects.push_back({x, row.top, right, row.bottom});
        x = right;
    }
    return rects;
}

}  // namespace

bool List::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "columns") {
        return ParseColumns(value, columns_);
    }
    if (name == "rowheight") {
        return ParseInt(value, rowHeight_) && rowHeight_ > 0;
    }
    if (name == "textpadding") {
        return ParseRect(value, textPadding_);
    }
    // The two arrays pair up by position: a new colour needs an entry at the same place in both.
    Color* colors[] = {&itemTextColor_, &itemBkColor_, &itemAltBkColor_, &itemSelectedBkColor_,
                       &itemHotBkColor_};
    const std::string_view names[] = {"itemtextcolor", "itembkcolor", "itemaltbkcolor",
                                      "itemselectedbkcolor", "itemhotbkcolor"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (name == names[i]) {
            return ParseColor(value, *colors[i]);
        }
    }
    // The base must take the name first, since the rows' names are built from it.
    if (!Control::SetAttribute(name, value)) {
        return false;
    }
    if (name == "name") {
        RenameRows();
    }
    return true;
}

// The first match wins: selected, hot, odd index, plain. A colour of 0 counts as unset and falls
// through to the next case.
Color List::RowBkColor(const ListRow& row) const {
    if (row.IsSelected() && itemSelectedBkColor_ != 0) {
        return itemSelectedBkColor_;
    }
    if (row.IsHot() && row.IsActive() && itemHotBkColor_ != 0) {
        return itemHotBkColor_;
    }
    // Alternate by the row's index, so a row keeps its colour as the list scrolls.
    if (row.Index() % 2 == 1 && itemAltBkColor_ != 0) {
        return itemAltBkColor_;
    }
    return itemBkColor_;
}

void List::Paint(Canvas& canvas, const Rect& dirty) {
    if (!IsVisible() || GetPos().Intersect(dirty).Empty()) {
        return;
    }
    // The base paints first, so that the rows land on top of it.
    Control::Paint(canvas, dirty);
    canvas.PushClip(GetPos());
    for (auto& row : rows_) {
        if (row->IsVisible() && !row->GetPos().Intersect(dirty).Empty()) {
            PaintRow(canvas, *row);
        }
    }
    canvas.PopClip();
}

void List::PaintRow(Canvas& canvas, const ListRow& row) {
    const Rect& rect = row.GetPos();
    const Color bk = RowBkColor(row);
    // Alpha 0, which an unset colour has, fills nothing and leaves what is beneath.
    if ((bk >> 24) != 0) {
        canvas.FillRect(rect, bk);
    }
    // Fonts come from the manager, so without one a row gets its background but no text.
    if (GetManager() == nullptr) {
        return;
    }
    const FontSpec& font = GetManager()->GetFont(GetFont());
    const Color color = itemTextColor_ != 0 ? itemTextColor_ : GetTextColor();
    const std::vector<Rect> cells = CellRects(rect, columns_, row.Cells().size());
    // There is at most one rect per cell, so i is valid in both. Empty cells are skipped before
    // PushClip, which keeps the clips paired.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (row.Cells()[i].empty()) {
            continue;
        }
        canvas.PushClip(cells[i]);
        canvas.DrawText(cells[i].Deflate(textPadding_), row.Cells()[i], font, color,
                        kTextLeft | kTextVCenter | kTextSingleLine | kTextEndEllipsis);
        canvas.PopClip();
    }
}

}  // namespace kyt::kit
