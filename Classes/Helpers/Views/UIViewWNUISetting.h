#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {
class LayoutConstraint;
class ScrollView;
class View;
}  // namespace ui

// Frame accessors every view gets; each setter keeps the other parts of
// the frame.
class UIViewWNUISetting {
public:
    static double WN_left(const ui::View& view);
    static void setWN_left(ui::View& view, double left);
    static double WN_top(const ui::View& view);
    static void setWN_top(ui::View& view, double top);
    static double WN_width(const ui::View& view);
    static void setWN_width(ui::View& view, double width);
    static double WN_height(const ui::View& view);
    static void setWN_height(ui::View& view, double height);
    static double WN_right(const ui::View& view);
    static double WN_bottom(const ui::View& view);
    // Moves the view so that its bottom edge lies at the value; size kept.
    static void setWN_bottom(ui::View& view, double bottom);
    static ui::Size WN_size(const ui::View& view);
    static void setWN_size(ui::View& view, ui::Size size);
    static ui::Point WN_origin(const ui::View& view);
    static void setWN_origin(ui::View& view, ui::Point origin);
    static double WN_centerX(const ui::View& view);
    static void setWN_centerX(ui::View& view, double centerX);
    static double WN_centerY(const ui::View& view);
    static void setWN_centerY(ui::View& view, double centerY);

    // Constraints of the visual format (no options, no metrics), added to
    // the view and returned.
    static std::vector<std::shared_ptr<ui::LayoutConstraint>> constraintsWithVFL(
        ui::View& view, const std::string& format, const std::map<std::string, std::shared_ptr<ui::View>>& views);
    // Reads the scrolls-to-top setting of every scroll view below the view,
    // each subview's own subviews first; changes nothing. Returns the scroll
    // views in the order read.
    static std::vector<ui::ScrollView*> checkConflictScrollViews(ui::View& view);
};
