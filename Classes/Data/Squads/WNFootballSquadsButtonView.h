#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

// A two-segment switch between the two teams of a match: the left half
// names one team, the right half the other, and the selected half is filled.
// It changes only its own look; nobody hears of a switch.
class WNFootballSquadsButtonView : public ui::View {
public:
    explicit WNFootballSquadsButtonView(const ui::Rect& frame = {});
    std::string className() const override { return "WNFootballSquadsButtonView"; }

    // The team names under the keys "left" and "right".
    void setSquadsName(std::map<std::string, std::string> names);
    const std::map<std::string, std::string>& squadsName() const { return squadsName_; }

    const std::shared_ptr<ui::Button>& leftSquadButton() const { return leftSquadButton_; }
    const std::shared_ptr<ui::Button>& rightSquadButton() const { return rightSquadButton_; }
    const std::shared_ptr<ui::Label>& leftSquadLabel() const { return leftSquadLabel_; }
    const std::shared_ptr<ui::Label>& rightSquadLabel() const { return rightSquadLabel_; }

    void layoutSubviews() override;

private:
    void addSegment(std::shared_ptr<ui::Button>& button, std::shared_ptr<ui::Label>& label, const char* title);
    void select(ui::Button& button);
    void paint(ui::Button& button, ui::Label& label);

    std::map<std::string, std::string> squadsName_;
    std::shared_ptr<ui::Button> leftSquadButton_, rightSquadButton_;
    std::shared_ptr<ui::Label> leftSquadLabel_, rightSquadLabel_;
};
