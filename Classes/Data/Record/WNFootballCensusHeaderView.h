#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// A section strip of the match details: an accent bar and a title, with
// hairlines above and below once showLine is called.
class WNFootballCensusHeaderView : public ui::View {
public:
    WNFootballCensusHeaderView();

    void setContentString(const std::string& title);
    void showLine();

    const std::string& contentString() const { return contentString_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::View>& leftLine() const { return leftLine_; }
    const std::shared_ptr<ui::View>& topLine() const { return topLine_; }
    const std::shared_ptr<ui::View>& bottomLine() const { return bottomLine_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFootballCensusHeaderView"; }

private:
    std::string contentString_;
    std::shared_ptr<ui::View> topLine_;
    std::shared_ptr<ui::View> leftLine_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::View> bottomLine_;
};
