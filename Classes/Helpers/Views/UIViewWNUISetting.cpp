#include "Classes/Helpers/Views/UIViewWNUISetting.h"

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/VisualFormat.h"

namespace {

void changeFrame(ui::View& view, void (*change)(ui::Rect&, double), double value) {
    ui::Rect frame = view.frame();
    change(frame, value);
    view.setFrame(frame);
}

void collectScrollViews(ui::View& view, std::vector<ui::ScrollView*>& found) {
    for (const auto& subview : view.subviews()) {
        collectScrollViews(*subview, found);
        if (auto* scroll = dynamic_cast<ui::ScrollView*>(subview.get())) {
            [[maybe_unused]] bool scrollsToTop = scroll->scrollsToTop();
            found.push_back(scroll);
        }
    }
}

}  // namespace

double UIViewWNUISetting::WN_left(const ui::View& view) { return view.frame().origin.x; }

void UIViewWNUISetting::setWN_left(ui::View& view, double left) {
    changeFrame(
        view, [](ui::Rect& f, double v) { f.origin.x = v; }, left);
}

double UIViewWNUISetting::WN_top(const ui::View& view) { return view.frame().origin.y; }

void UIViewWNUISetting::setWN_top(ui::View& view, double top) {
    changeFrame(
        view, [](ui::Rect& f, double v) { f.origin.y = v; }, top);
}

double UIViewWNUISetting::WN_width(const ui::View& view) { return view.frame().size.width; }

void UIViewWNUISetting::setWN_width(ui::View& view, double width) {
    changeFrame(
        view, [](ui::Rect& f, double v) { f.size.width = v; }, width);
}

double UIViewWNUISetting::WN_height(const ui::View& view) { return view.frame().size.height; }

void UIViewWNUISetting::setWN_height(ui::View& view, double height) {
    changeFrame(
        view, [](ui::Rect& f, double v) { f.size.height = v; }, height);
}

double UIViewWNUISetting::WN_right(const ui::View& view) { return WN_left(view) + WN_width(view); }

double UIViewWNUISetting::WN_bottom(const ui::View& view) { return WN_top(view) + WN_height(view); }

void UIViewWNUISetting::setWN_bottom(ui::View& view, double bottom) {
    changeFrame(
        view, [](ui::Rect& f, double v) { f.origin.y = v - f.size.height; }, bottom);
}

ui::Size UIViewWNUISetting::WN_size(const ui::View& view) { return view.frame().size; }

void UIViewWNUISetting::setWN_size(ui::View& view, ui::Size size) {
    ui::Rect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
}

ui::Point UIViewWNUISetting::WN_origin(const ui::View& view) { return view.frame().origin; }

void UIViewWNUISetting::setWN_origin(ui::View& view, ui::Point origin) {
    ui::Rect frame = view.frame();
    frame.origin = origin;
    view.setFrame(frame);
}

double UIViewWNUISetting::WN_centerX(const ui::View& view) { return view.center().x; }

void UIViewWNUISetting::setWN_centerX(ui::View& view, double centerX) { view.setCenter({centerX, view.center().y}); }

double UIViewWNUISetting::WN_centerY(const ui::View& view) { return view.center().y; }

void UIViewWNUISetting::setWN_centerY(ui::View& view, double centerY) { view.setCenter({view.center().x, centerY}); }

std::vector<std::shared_ptr<ui::LayoutConstraint>> UIViewWNUISetting::constraintsWithVFL(
    ui::View& view, const std::string& format, const std::map<std::string, std::shared_ptr<ui::View>>& views) {
    auto constraints = ui::VisualFormat::constraints(format, views);
    view.addConstraints(constraints);
    return constraints;
}

std::vector<ui::ScrollView*> UIViewWNUISetting::checkConflictScrollViews(ui::View& view) {
    std::vector<ui::ScrollView*> found;
    collectScrollViews(view, found);
    return found;
}
