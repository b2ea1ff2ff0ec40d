/*
 * Holds child controls and lays them out, paints them and finds the one under a point. SetPos
 * stores the container's own rectangle, then calls the virtual PlaceFlow for the area inside the
 * inset and PlaceFloats for children with a position of their own. The vertical and horizontal
 * layouts replace just PlaceFlow and share FlowSizes for dividing the length. Setting a child's
 * position repeats the process inside it when it is a container too.
 */
#include "kit/controls/container.h"

#include <algorithm>

#include "kit/markup/values.h"
#include "kit/paint_manager.h"

namespace kyt::kit {

void Container::Add(std::unique_ptr<Control> child) {
    // The child is attached before it is stored. In a tree built without a manager this passes
    // null, and Container::Attach hands the manager down later.
    child->Attach(GetManager(), this);
    children_.push_back(std::move(child));
    if (GetManager() != nullptr) {
        GetManager()->NeedUpdate();
    }
}

Control* Container::At(std::size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

void Container::SetPos(const Rect& pos) {
    // Must come first: PlaceFloats reads GetPos, and floats would otherwise be placed against the
    // previous rectangle.
    Control::SetPos(pos);
    PlaceFlow(pos.Deflate(inset_));
    PlaceFloats();
}

bool Container::SetAttribute(std::string_view name, std::string_view value) {
    if (name == "inset") {
        return ParseRect(value, inset_);
    }
    if (name == "childpadding") {
        return ParseInt(value, childPadding_) && childPadding_ >= 0;
    }
    return Control::SetAttribute(name, value);
}

void Container::Attach(PaintManager* manager, Control* parent) {
    Control::Attach(manager, parent);
    // Attaching repeats down the tree, so a whole subtree added at once gets the manager and its
    // parents stay correct.
    for (auto& child : children_) {
        child->Attach(manager, this);
    }
}

Control* Container::FindAt(Point point) {
    if (!IsVisible() || !GetPos().Contains(point)) {
        return nullptr;
    }
    // Later children are drawn over earlier ones, so they are hit first.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (Control* hit = (*it)->FindAt(point)) {
            return hit;
        }
    }
    // No child was hit, so the container itself is asked.
    return Control::FindAt(point);
}

void Container::ForEach(const std::function<void(Control&)>& visit) {
    visit(*this);
    for (auto& child : children_) {
        child->ForEach(visit);
    }
}

void Container::Paint(Canvas& canvas, const Rect& dirty) {
    if (!IsVisible() || GetPos().Intersect(dirty).Empty()) {
        return;
    }
    Control::Paint(canvas, dirty);
    // Children may be placed beyond the container, as floats or in an overfull layout; the clip
    // cuts off what sticks out.
    canvas.PushClip(GetPos());
    for (auto& child : children_) {
        child->Paint(canvas, dirty);
    }
    canvas.PopClip();
}

// The plain container does not stack: its visible non-floating children each get the whole area
// less their padding, so they lie on top of one another.
void Container::PlaceFlow(const Rect& area) {
    for (auto& child : children_) {
        if (child->IsVisible() && !child->IsFloat()) {
            child->SetPos(area.Deflate(child->Padding()));
        }
    }
}

void Container::PlaceFloats() {
    const Rect& pos = GetPos();
    for (auto& child : children_) {
        if (child->IsFloat()) {
            // The offset is the container's corner without the inset. Hidden floats are placed as
            // well, unlike hidden flow children.
            child->SetPos(child->FloatPos().Offset(pos.left, pos.top));
        }
    }
}

namespace {

// Sizes along the flow: fixed ones as given, the rest share what is left equally (the
// last share takes the remainder).
std::vector<int> FlowSizes(const std::vector<Control*>& flow, int total, int gap, bool vertical) {
    std::vector<int> sizes;
    int fixedSum = 0;
    int shared = 0;
    for (Control* c : flow) {
        const int fixed = vertical ? c->FixedHeight() : c->FixedWidth();
        const Rect& p = c->Padding();
        fixedSum += (vertical ? p.top + p.bottom : p.left + p.right) + fixed;
        // A fixed size of 0 means "share the rest". Padding is counted for shared children too, so
        // it comes off before the division.
        shared += fixed == 0 ? 1 : 0;
        sizes.push_back(fixed);
    }
    const int gaps = flow.empty() ? 0 : gap * static_cast<int>(flow.size() - 1);
    // When fixed sizes, padding and gaps exceed the total, the shared children get 0 and the fixed
    // ones keep their size and run past the area.
    int left = std::max(0, total - fixedSum - gaps);
    for (std::size_t i = 0; i < flow.size(); ++i) {
        if (sizes[i] == 0 && shared > 0) {
            // Dividing by the shares still open puts the rounding into the later ones. With total
            // 101, gap 5 and sizes 20, 0, 0 without padding, 71 is left: the first share is 71 / 2
            // = 35, the last 36.
            sizes[i] = left / shared;
            left -= sizes[i];
            --shared;
        }
    }
    return sizes;
}

std::vector<Control*> FlowChildren(const std::vector<std::unique_ptr<Control>>& children) {
    std::vector<Control*> flow;
    for (const auto& child : children) {
        if (child->IsVisible() && !child->IsFloat()) {
            flow.push_back(child.get());
        }
    }
    return flow;
}

}  // namespace

void VerticalLayout::PlaceFlow(const Rect& area) {
    const std::vector<Control*> flow = FlowChildren(Children());
    const std::vector<int> sizes = FlowSizes(flow, area.Height(), ChildPadding(), true);
    int y = area.top;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        Control* c = flow[i];
        const Rect& p = c->Padding();
        // Across the flow nothing is shared: a fixed width is used as given, even if wider than
        // the area, and otherwise the child fills the width between its paddings.
        const int width = c->FixedWidth() > 0 ? c->FixedWidth() : area.Width() - p.left - p.right;
        y += p.top;
        c->SetPos({area.left + p.left, y, area.left + p.left + width, y + sizes[i]});
        // The same paddings and gaps that FlowSizes subtracted are added here; changing one side
        // alone would leave space over or push the last child out.
        y += sizes[i] + p.bottom + ChildPadding();
    }
}

void HorizontalLayout::PlaceFlow(const Rect& area) {
    const std::vector<Control*> flow = FlowChildren(Children());
    const std::vector<int> sizes = FlowSizes(flow, area.Width(), ChildPadding(), false);
    int x = area.left;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        Control* c = flow[i];
        const Rect& p = c->Padding();
        // The same scheme as VerticalLayout with the axes swapped: widths come from FlowSizes, and
        // the height is fixed or fills the area.
        const int height =
            c->FixedHeight() > 0 ? c->FixedHeight() : area.Height() - p.top - p.bottom;
        x += p.left;
        c->SetPos({x, area.top + p.top, x + sizes[i], area.top + p.top + height});
        x += sizes[i] + p.right + ChildPadding();
    }
}

}  // namespace kyt::kit
