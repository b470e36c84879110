#pragma once
#include <memory>

namespace ui {

class GraphicsContext;
class Image;
class View;

// Draws a view tree into a picture, as a screen shows it: backgrounds,
// corner radii and masks, what each view shows (text, images), subviews
// clipped where their superview clips, borders on top, alpha fading a view
// with its subviews. Hidden views and their subtrees are left out.
class ViewRenderer {
public:
    struct Options {
        // Pixels per point.
        double scale = 1;
        // Black where nothing is drawn, and no alpha.
        bool opaque = false;
        // Lays the tree out and runs its pending drawRect first.
        bool layoutFirst = true;
    };

    // The view and its subviews in a picture of the view's bounds size.
    static std::shared_ptr<Image> imageOfView(View& view, const Options& options);
    // The view, in its own bounds' coordinates, into the context.
    static void draw(const View& view, GraphicsContext& context);

private:
    static void drawSubview(const View& view, GraphicsContext& context);
};

}  // namespace ui
