// A box of rows of text cells, one row selected at most. The rows are child controls
// (ListRow), so the automation sees and clicks them. A press on a row selects it and sends
// "itemselect" (wParam: the row's index), a double click "itemactivate"; with the focus,
// Up and Down move the selection ("itemselect"); the wheel scrolls three rows a notch.
// Changes from code (SetRows, SelectItem, ScrollTo) send nothing. Only whole rows are
// shown; the rows above and below are hidden.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "kit/controls/control.h"
#include "kit/controls/list_row.h"

namespace kyt::kit {

class List : public Control {
  public:
    List();
    ~List() override;
    std::string_view Kind() const override { return "list"; }

    // columns="40,44,300,56": cell widths in pixels; the last column takes the rest of the
    // row, cells beyond the columns are not drawn. No columns: the cells share the row.
    void SetColumns(std::vector<int> widths);
    const std::vector<int>& Columns() const { return columns_; }
    int RowHeight() const { return rowHeight_; }
    void SetRowHeight(int height);

    // Replaces every row; the selection stays when its index still exists, else none; the
    // scroll position is kept, clamped.
    void SetRows(std::vector<std::vector<std::u16string>> rows);
    std::size_t RowCount() const { return rows_.size(); }
    // The cells of row `index` (empty past the end).
    const std::vector<std::u16string>& Row(std::size_t index) const;
    // The row control of `index`, or null.
    ListRow* RowControl(std::size_t index) const;

    int GetCurSel() const { return selected_; }
    // Selects row `index` and scrolls it into view; -1 clears; other indexes change nothing.
    void SelectItem(int index);
    int FirstVisible() const { return first_; }
    // Makes `first` the top row, clamped so that the list is as full as it can be.
    void ScrollTo(int first);
    // Whole rows that fit in the box.
    std::size_t VisibleRows() const;

    void SetItemTextColor(Color color) { itemTextColor_ = color; }
    void SetItemBkColor(Color color) { itemBkColor_ = color; }
    void SetItemAltBkColor(Color color) { itemAltBkColor_ = color; }
    void SetItemSelectedBkColor(Color color) { itemSelectedBkColor_ = color; }
    void SetItemHotBkColor(Color color) { itemHotBkColor_ = color; }
    void SetTextPadding(const Rect& padding) { textPadding_ = padding; }

    // From the rows: a press selects (and notifies), a double click activates.
    void RowPressed(std::size_t index);
    void RowActivated(std::size_t index);

    bool SetAttribute(std::string_view name, std::string_view value) override;
    void SetPos(const Rect& pos) override;
    void Attach(PaintManager* manager, Control* parent) override;
    Control* FindAt(Point point) override;
    void ForEach(const std::function<void(Control&)>& visit) override;
    void Paint(Canvas& canvas, const Rect& dirty) override;
    void DoEvent(const ControlEvent& event) override;
    bool WantsFocus() const override { return true; }
    bool IsMouseTarget() const override { return true; }
    bool TakesWheel() const override { return true; }

  private:
    int MaxFirst() const;
    void ScrollIntoView(int index);
    // Places the rows for the scroll position: shown rows in the box, the rest hidden.
    void PlaceRows();
    void RenameRows();
    void MoveSelection(int step);
    void Scroll(int delta);
    void PaintRow(Canvas& canvas, const ListRow& row);
    Color RowBkColor(const ListRow& row) const;

    std::vector<std::unique_ptr<ListRow>> rows_;
    std::vector<int> columns_;
    int rowHeight_ = 28;
    int selected_ = -1;
    int first_ = 0;
    int wheelRest_ = 0;        // a part of a notch (fine-grained wheels) kept for the next
    Color itemTextColor_ = 0;  // 0: the list's text colour
    Color itemBkColor_ = 0;
    Color itemAltBkColor_ = 0;
    Color itemSelectedBkColor_ = 0;
    Color itemHotBkColor_ = 0;
    Rect textPadding_{6, 0, 6, 0};
};

}  // namespace kyt::kit
