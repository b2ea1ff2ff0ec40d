// Controls that hold children: the plain container (children fill it, one over another),
// and the vertical and horizontal layouts that place their in-flow children in order.
// Floating children (float="true") are placed by their pos inside the container's rect.
#pragma once

#include <memory>
#include <vector>

#include "kit/controls/control.h"

namespace kyt::kit {

class Container : public Control {
  public:
    std::string_view Kind() const override { return "container"; }

    virtual void Add(std::unique_ptr<Control> child);
    std::size_t Count() const { return children_.size(); }
    Control* At(std::size_t index) const;

    // inset="l,t,r,b": the space inside the border; childpadding="n": the gap between
    // in-flow children.
    const Rect& Inset() const { return inset_; }
    void SetInset(const Rect& inset) { inset_ = inset; }
    int ChildPadding() const { return childPadding_; }
    void SetChildPadding(int padding) { childPadding_ = padding; }

    void SetPos(const Rect& pos) override;
    bool SetAttribute(std::string_view name, std::string_view value) override;
    void Attach(PaintManager* manager, Control* parent) override;
    Control* FindAt(Point point) override;
    void ForEach(const std::function<void(Control&)>& visit) override;
    void Paint(Canvas& canvas, const Rect& dirty) override;

  protected:
    // Places the in-flow children inside `area` (the rect less the inset).
    virtual void PlaceFlow(const Rect& area);
    void PlaceFloats();
    const std::vector<std::unique_ptr<Control>>& Children() const { return children_; }

  private:
    std::vector<std::unique_ptr<Control>> children_;
    Rect inset_;
    int childPadding_ = 0;
};

// Children stacked from the top: a child with a fixed height gets it, the others share
// what is left equally; each is as wide as the layout (or its fixed width).
class VerticalLayout : public Container {
  public:
    std::string_view Kind() const override { return "verticallayout"; }

  protected:
    void PlaceFlow(const Rect& area) override;
};

// Children in a row from the left, the same rule on widths.
class HorizontalLayout : public Container {
  public:
    std::string_view Kind() const override { return "horizontallayout"; }

  protected:
    void PlaceFlow(const Rect& area) override;
};

}  // namespace kyt::kit
