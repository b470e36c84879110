#pragma once
#include <memory>

namespace ui {
class View;
}

// Still pictures of the screen for the album transitions.
class WNAlbumSnapshot {
public:
    // An image view showing the view's tree as it looks now (without a new
    // layout pass), the size of the view's bounds.
    static std::shared_ptr<ui::View> snapshotView(ui::View& view);
};
