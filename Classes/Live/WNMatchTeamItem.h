#pragma once
#include <memory>

#include "platform/ui/Button.h"

class Team;

// A button that shows one team's logo above its name.
class WNMatchTeamItem : public ui::Button {
public:
    // The name takes this many points at the bottom; the logo the rest.
    static constexpr double kTitleHeight = 20;

    explicit WNMatchTeamItem(const ui::Rect& frame = {});

    void setTeam(std::shared_ptr<Team> team);
    const std::shared_ptr<Team>& team() const { return team_; }

    void layoutSubviews() override;

private:
    std::shared_ptr<Team> team_;
};
