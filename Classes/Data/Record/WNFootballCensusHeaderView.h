#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The title row over a football statistics section, with an optional rule
// under it.
class WNFootballCensusHeaderView : public ui::View {
public:
    WNFootballCensusHeaderView();

    void setContentString(const std::string& title);
    void showLine();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::View>& line() const { return line_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFootballCensusHeaderView"; }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> line_;
};
