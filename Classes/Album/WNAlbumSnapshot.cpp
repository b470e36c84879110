#include "Classes/Album/WNAlbumSnapshot.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/ViewRenderer.h"

std::shared_ptr<ui::View> WNAlbumSnapshot::snapshotView(ui::View& view) {
    ui::ViewRenderer::Options options;
    // One pixel a point: the picture stands only for the half second of a
    // transition, and drawing the whole screen at twice the size costs four
    // times as much.
    options.scale = 1;
    options.layoutFirst = false;
    auto picture = std::make_shared<ui::ImageView>(ui::ViewRenderer::imageOfView(view, options));
    picture->setFrame({0, 0, view.bounds().size.width, view.bounds().size.height});
    return picture;
}
