#pragma once
#include <memory>
#include <string>

#include "Classes/Live/WNHallMatchCell.h"

class Team;

// The row of a match between two competitors: the card of WNHallMatchCell
// with the two teams' logos and names and the score in place of the picture.
class WNHallAgainstCell : public WNHallMatchCell {
public:
    static constexpr const char* kReuseIdentifier = "cell.Identifier";

    WNHallAgainstCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    ~WNHallAgainstCell() override;

    void setMatch(std::shared_ptr<Match> match) override;
    void setHomeTeamInfo(std::shared_ptr<Team> team);
    void setAwayTeamInfo(std::shared_ptr<Team> team);
    // The teams on the left and on the right.
    const std::shared_ptr<Team>& homeTeamInfo() const { return homeTeamInfo_; }
    const std::shared_ptr<Team>& awayTeamInfo() const { return awayTeamInfo_; }

    const std::shared_ptr<ui::ImageView>& leftTeamImage() const { return leftTeamImage_; }
    const std::shared_ptr<ui::ImageView>& rightTeamImage() const { return rightTeamImage_; }
    const std::shared_ptr<ui::Label>& leftTeamLabel() const { return leftTeamLabel_; }
    const std::shared_ptr<ui::Label>& rightTeamLabel() const { return rightTeamLabel_; }
    const std::shared_ptr<ui::Label>& scoreLable() const { return scoreLable_; }

protected:
    void layoutMatchView() override;

private:
    static void showTeam(const std::shared_ptr<Team>& team, ui::Label& name,
                         const std::shared_ptr<ui::ImageView>& logo);

    std::shared_ptr<ui::ImageView> leftTeamImage_;
    std::shared_ptr<ui::ImageView> rightTeamImage_;
    std::shared_ptr<ui::Label> leftTeamLabel_;
    std::shared_ptr<ui::Label> rightTeamLabel_;
    std::shared_ptr<ui::Label> scoreLable_;
    std::shared_ptr<Team> homeTeamInfo_;
    std::shared_ptr<Team> awayTeamInfo_;
};
