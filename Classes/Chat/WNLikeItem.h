#pragma once
#include <memory>

#include "platform/ui/View.h"

class PXBubbleItem;

// One round 78-point button of the support control, which floats its
// bubbles (the like button and the two team buttons).
class WNLikeItem : public ui::View {
public:
    static constexpr double kSide = 78;

    explicit WNLikeItem(const ui::Rect& frame = {});
    const std::shared_ptr<PXBubbleItem>& bubbleItem() const { return bubbleItem_; }
    std::string className() const override { return "WNLikeItem"; }

private:
    std::shared_ptr<PXBubbleItem> bubbleItem_;
};
