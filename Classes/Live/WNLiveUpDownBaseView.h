#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
}
class Match;
class Team;
class WNLiveShadowLabel;

// The common base of the support panel and the score view: a background
// picture by sport (or the match's own picture, darkened) and the two team
// logos and names over it. Subclasses place logos and names and add their
// own content; they set match and call resetMatch for another match.
class WNLiveUpDownBaseView : public ui::View {
public:
    WNLiveUpDownBaseView();
    ~WNLiveUpDownBaseView() override;

    void resetMatch();
    void setBackgroundImage();
    // Shows the placeholder at once, then the top band of the picture at
    // the address; no address changes nothing.
    void refreshBackgroundView(const std::optional<std::string>& url);
    void setTeams();
    void refreshTeams();

    void updateConstraints() override;

    const std::shared_ptr<Match>& match() const { return match_; }
    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    const std::shared_ptr<Team>& leftTeam() const { return leftTeam_; }
    const std::shared_ptr<Team>& rightTeam() const { return rightTeam_; }
    const std::shared_ptr<ui::ImageView>& leftLogo() const { return leftLogo_; }
    const std::shared_ptr<ui::ImageView>& rightLogo() const { return rightLogo_; }
    const std::shared_ptr<WNLiveShadowLabel>& leftTeamName() const { return leftTeamName_; }
    const std::shared_ptr<WNLiveShadowLabel>& rightTeamName() const { return rightTeamName_; }
    const std::shared_ptr<ui::ImageView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::ImageView>& hiddenImageView() const { return hiddenImageView_; }
    const std::shared_ptr<ui::View>& backgroundFrontView() const { return backgroundFrontView_; }

    // The size of the band cut from the top of a match's picture.
    static constexpr double kBandWidth = 1150;
    static constexpr double kBandHeight = 338;

private:
    void initBaseViews();
    void showTeams(bool shown);

    std::shared_ptr<Match> match_;
    std::shared_ptr<Team> leftTeam_, rightTeam_;
    std::shared_ptr<ui::ImageView> hiddenImageView_, backgroundView_, leftLogo_, rightLogo_;
    std::shared_ptr<ui::View> backgroundFrontView_;
    std::shared_ptr<WNLiveShadowLabel> leftTeamName_, rightTeamName_;
};
