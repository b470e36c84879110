#pragma once
#include "platform/ui/View.h"

namespace ui {

// The plain root view a controller makes when it loads no view of its own.
// Its layout passes are bracketed by the controller's viewWillLayoutSubviews
// and viewDidLayoutSubviews.
class ViewControllerRootView : public View {
public:
    using View::View;

    void layoutSubviews() override;
    // Shown as the plain view it stands for.
    std::string className() const override { return "View"; }
};

}  // namespace ui
