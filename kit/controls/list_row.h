// One row of a List: a real control, so the automation lists it and clicks it like any
// other. It is named "<list name>.<n>" (n from 1), its text is its cells joined by " | ",
// its rect is where the list draws it (empty while scrolled out of view, when it is also
// hidden). The list draws it; a press on it tells the list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kit/controls/control.h"

namespace kyt::kit {

class List;

class ListRow : public Control {
  public:
    explicit ListRow(std::size_t index) : index_(index) {}
    std::string_view Kind() const override { return "listrow"; }

    // 0-based, in the list's rows.
    std::size_t Index() const { return index_; }
    const std::vector<std::u16string>& Cells() const { return cells_; }
    void SetCells(std::vector<std::u16string> cells);
    // Whether it is the list's selection.
    bool IsSelected() const;

    bool IsMouseTarget() const override { return true; }
    void Paint(Canvas&, const Rect&) override {}  // the list draws its rows
    void DoEvent(const ControlEvent& event) override;

  private:
    List* Owner() const;

    std::size_t index_;
    std::vector<std::u16string> cells_;
};

}  // namespace kyt::kit
