/*
 * Owns one control per row and shows a window of them that starts at first_. Changes to the rows,
 * the box, the row height or the scroll position end in PlaceRows, which gives rows their
 * rectangles and hides those outside the window. User selection runs through RowPressed or
 * RowActivated, which select and then notify; SelectItem alone stays silent.
 */
#include "kit/controls/list.h"

#include <algorithm>

#include "kit/notify.h"
#include "kit/paint_manager.h"

namespace kyt::kit {
namespace {

constexpr int kWheelNotch = 120;
constexpr int kRowsPerNotch = 3;

}  // namespace

List::List() = default;

List::~List() {
    if (GetManager() != nullptr) {
        for (auto& row : rows_) {
            // The rows are released while they still exist, so the manager can drop what it holds
            // on them before they are destroyed.
            GetManager()->ReleaseControl(row.get());
        }
    }
}

void List::SetColumns(std::vector<int> widths) {
    columns_ = std::move(widths);
    Invalidate();
}

void List::SetRowHeight(int height) {
    // At least 1, because VisibleRows divides by it.
    rowHeight_ = std::max(1, height);
    PlaceRows();
    Invalidate();
}

void List::SetRows(std::vector<std::vector<std::u16string>> rows) {
    // The rows that go first: one may be hot or pushed.
    while (rows_.size() > rows.size()) {
        if (GetManager() != nullptr) {
            GetManager()->ReleaseControl(rows_.back().get());
        }
        rows_.pop_back();
    }
    // Existing row controls are reused and rows are added or removed only at the end, so a row's
    // index always equals its place in rows_.
    while (rows_.size() < rows.size()) {
        auto row = std::make_unique<ListRow>(rows_.size());
        row->Attach(GetManager(), this);
        rows_.push_back(std::move(row));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows_[i]->SetCells(std::move(rows[i]));
    }
    RenameRows();
    // Selection follows the position, not the content: index 4 stays selected while a fifth row
    // exists and becomes -1 when only three remain.
    if (selected_ >= static_cast<int>(rows_.size())) {
        selected_ = -1;
    }
    first_ = std::clamp(first_, 0, MaxFirst());
    PlaceRows();
    Invalidate();
}

const std::vector<std::u16string>& List::Row(std::size_t index) const {
    // An index out of range gets this shared empty row, so the returned reference stays valid.
    static const std::vector<std::u16string> kNone;
    return index < rows_.size() ? rows_[index]->Cells() : kNone;
}

ListRow* List::RowControl(std::size_t index) const {
    return index < rows_.size() ? rows_[index].get() : nullptr;
}

void List::SelectItem(int index) {
    // -1 is allowed and clears the selection; other indexes out of range are ignored and keep the
    // current one.
    if (index < -1 || index >= static_cast<int>(rows_.size())) {
        return;
    }
    selected_ = index;
    ScrollIntoView(index);
    Invalidate();
}

std::size_t List::VisibleRows() const {
    // Counts whole rows only: a height of 100 with rows of 30 gives 3, and the last 10 stay empty.
    return static_cast<std::size_t>(std::max(0, GetPos().Height() / rowHeight_));
}

int List::MaxFirst() const {
    const int count = static_cast<int>(rows_.size());
    // Counting at least one row as shown keeps the last row as the furthest start even when the
    // box is too small for any. Normally 10 rows with 3 shown give 7.
    const int shown = std::max(1, static_cast<int>(VisibleRows()));
    return std::max(0, count - shown);
}

void List::ScrollTo(int first) {
    first = std::clamp(first, 0, MaxFirst());
    if (first != first_) {
        first_ = first;
        PlaceRows();
        Invalidate();
    }
}

void List::ScrollIntoView(int index) {
    const int shown = static_cast<int>(VisibleRows());
    if (index < 0) {
        return;
    }
    if (index < first_) {
        ScrollTo(index);
    } else if (shown > 0 && index >= first_ + shown) {
        // Scrolls just far enough to make the row the last one shown: with first_ at 2 and 5 rows
        // shown, index 7 moves the start to 3.
        ScrollTo(index - shown + 1);
    }
}

void List::PlaceRows() {
    const Rect& box = GetPos();
    const int first = first_;
    const int shown = static_cast<int>(VisibleRows());
    for (auto& row : rows_) {
        const int at = static_cast<int>(row->Index()) - first;
        const bool inView = at >= 0 && at < shown;
        if (inView) {
            const int top = box.top + at * rowHeight_;
            row->SetPos({box.left, top, box.right, top + rowHeight_});
        } else {
            // An empty rectangle makes later repaint requests from the hidden row do nothing.
            // SetPos comes before SetVisible so that the place the row leaves is repainted while
            // its old rectangle is still known.
            row->SetPos({box.left, box.top, box.left, box.top});
        }
        row->SetVisible(inView);
    }
}

void List::RenameRows() {
    for (auto& row : rows_) {
        // Names count from 1: the first row of a list named "files" is "files.1".
        row->SetName(GetName() + "." + std::to_string(row->Index() + 1));
    }
}

void List::RowPressed(std::size_t index) {
    SelectItem(static_cast<int>(index));
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(this, kNotifyItemSelect, index);
    }
}

void List::RowActivated(std::size_t index) {
    SelectItem(static_cast<int>(index));
    if (GetManager() != nullptr) {
        GetManager()->SendNotify(this, kNotifyItemActivate, index);
    }
}

void List::MoveSelection(int step) {
    const int count = static_cast<int>(rows_.size());
    if (count == 0) {
        return;
    }
    // With nothing selected, either arrow picks the first row. At the ends the clamp returns the
    // current row, so no notification is repeated.
    const int next = selected_ < 0 ? 0 : std::clamp(selected_ + step, 0, count - 1);
    if (next == selected_) {
        return;
    }
    RowPressed(static_cast<std::size_t>(next));
}

void List::Scroll(int delta) {
    // Small wheel steps add up: three of 50 make 150, which is one notch with 30 carried over.
    // Division rounds toward zero, so -150 likewise gives one notch the other way and leaves -30.
    wheelRest_ += delta;
    const int notches = wheelRest_ / kWheelNotch;
    wheelRest_ -= notches * kWheelNotch;
    if (notches != 0) {
        ScrollTo(first_ - notches * kRowsPerNotch);  // away from the user: up the list
    }
}

void List::DoEvent(const ControlEvent& event) {
    if (event.kind == ControlEvent::Kind::kWheel) {
        Scroll(event.delta);
        return;
    }
    if (event.kind == ControlEvent::Kind::kKeyDown) {
        // Arrow keys need an active list. Keys and wheel both stop here, as the base ignores them.
        if (IsActive() && (event.key == kVkUp || event.key == kVkDown)) {
            MoveSelection(event.key == kVkUp ? -1 : 1);
        }
        return;
    }
    Control::DoEvent(event);
}

void List::SetPos(const Rect& pos) {
    Control::SetPos(pos);
    // A taller box lowers the furthest start: with 10 rows at first_ 7, growing from 3 shown rows
    // to 5 pulls it back to 5 and fills the space.
    first_ = std::clamp(first_, 0, MaxFirst());
    PlaceRows();
}

void List::Attach(PaintManager* manager, Control* parent) {
    Control::Attach(manager, parent);
    for (auto& row : rows_) {
        row->Attach(manager, this);
    }
    RenameRows();  // the name may have been set since the rows were
}

Control* List::FindAt(Point point) {
    if (!IsVisible() || !GetPos().Contains(point)) {
        return nullptr;
    }
    // Rows are asked before the list itself, since they lie on top of it; hidden rows never match.
    for (auto& row : rows_) {
        if (Control* hit = row->FindAt(point)) {
            return hit;
        }
    }
    return Control::FindAt(point);
}

void List::ForEach(const std::function<void(Control&)>& visit) {
    visit(*this);
    for (auto& row : rows_) {
        row->ForEach(visit);
    }
}

}  // namespace kyt::kit
