/*
 * Holds one row's cells and reports presses and double clicks, by index, to the list that is its
 * parent. SetCells rebuilds the row's text along with the cells: "a" and "b" give "a | b".
 */
#include "kit/controls/list_row.h"

#include "kit/controls/list.h"

namespace kyt::kit {

void ListRow::SetCells(std::vector<std::u16string> cells) {
    std::u16string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        text += (i == 0 ? u"" : u" | ") + cells[i];
    }
    cells_ = std::move(cells);
    SetText(std::move(text));
}

List* ListRow::Owner() const {
    // The cast is unchecked: a row's parent must be a List, or null.
    return static_cast<List*>(GetParent());
}

bool ListRow::IsSelected() const {
    const List* list = Owner();
    return list != nullptr && list->GetCurSel() == static_cast<int>(index_);
}

void ListRow::DoEvent(const ControlEvent& event) {
    Control::DoEvent(event);
    List* list = Owner();
    if (list == nullptr) {
        return;
    }
    // Last: the list's notification may replace the rows, this one among them.
    if (event.kind == ControlEvent::Kind::kButtonDown) {
        list->RowPressed(index_);
    } else if (event.kind == ControlEvent::Kind::kDoubleClick) {
        list->RowActivated(index_);
    }
}

}  // namespace kyt::kit
