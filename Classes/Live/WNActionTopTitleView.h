#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// A section title centred between two thin rules, over the record lists
// of a match's details.
class WNActionTopTitleView : public ui::View {
public:
    WNActionTopTitleView();

    const std::string& titleText() const { return titleText_; }
    // Shows the text and lays the view out at once.
    void setTitleText(const std::string& text);

    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& leftLine() const { return leftLine_; }
    const std::shared_ptr<ui::View>& rightLine() const { return rightLine_; }
    std::string className() const override { return "WNActionTopTitleView"; }

private:
    std::string titleText_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> leftLine_, rightLine_;
};
