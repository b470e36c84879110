#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// What My favourites shows when nothing is collected.
class WNGatherEmptyCollectView : public ui::View {
public:
    explicit WNGatherEmptyCollectView(const ui::Rect& frame);

    std::shared_ptr<ui::ImageView> emptyImage;
    std::shared_ptr<ui::Label> emptyLabel;
};
