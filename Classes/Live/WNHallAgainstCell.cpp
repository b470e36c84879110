#include "Classes/Live/WNHallAgainstCell.h"

#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// Game types whose team logos are square (badges rather than round crests).
bool hasSquareLogos(const std::string& gameFType) { return gameFType == "100015000" || gameFType == "100014000"; }

std::shared_ptr<ui::Label> makeLabel(double fontSize, const ui::Color& color) {
    auto label = ui::make<ui::Label>();
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(color);
    return label;
}

}  // namespace

WNHallAgainstCell::WNHallAgainstCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNHallMatchCell(style, reuseIdentifier) {
    iconBackView()->setHidden(true);
    separatorView()->setHidden(false);
    leftTeamImage_ = ui::make<ui::ImageView>();
    rightTeamImage_ = ui::make<ui::ImageView>();
    ui::Color nameColor = WNUtitiesMethod::colorWithHexColorString("#a2a6b2");
    leftTeamLabel_ = makeLabel(12, nameColor);
    rightTeamLabel_ = makeLabel(12, nameColor);
    scoreLable_ = makeLabel(15, ui::Color::lightGrayColor());
    for (const std::shared_ptr<ui::View>& view :
         {std::static_pointer_cast<ui::View>(leftTeamImage_), std::static_pointer_cast<ui::View>(rightTeamImage_),
          std::static_pointer_cast<ui::View>(leftTeamLabel_), std::static_pointer_cast<ui::View>(rightTeamLabel_),
          std::static_pointer_cast<ui::View>(scoreLable_)})
        matchView()->addSubview(view);
}

WNHallAgainstCell::~WNHallAgainstCell() = default;

void WNHallAgainstCell::setMatch(std::shared_ptr<Match> match) {
    WNHallMatchCell::setMatch(match);
    if (!match) return;
    auto teams = match->matchTeams();
    setHomeTeamInfo(teams.empty() ? nullptr : teams.front());
    setAwayTeamInfo(teams.empty() ? nullptr : teams.back());
    double radius = hasSquareLogos(match->gameFType()) ? 0 : ui::wScale(22.5);
    leftTeamImage_->layer().setCornerRadius(radius);
    rightTeamImage_->layer().setCornerRadius(radius);
    if (!match->hasStarted()) {
        scoreLable_->setText("VS");
        return;
    }
    scoreLable_->setText(std::to_string(match->integerScoreOfTeam(match->leftTeamId())) + " - " +
                         std::to_string(match->integerScoreOfTeam(match->rightTeamId())));
}

void WNHallAgainstCell::showTeam(const std::shared_ptr<Team>& team, ui::Label& name,
                                 const std::shared_ptr<ui::ImageView>& logo) {
    name.setText(team ? team->teamName() : std::string());
    UIImageViewWNWebCache::wn_setImageWithURL(logo, team ? team->teamlogo() : std::string(),
                                              ui::Image::named("team-logo"));
}

void WNHallAgainstCell::setHomeTeamInfo(std::shared_ptr<Team> team) {
    homeTeamInfo_ = std::move(team);
    showTeam(homeTeamInfo_, *leftTeamLabel_, leftTeamImage_);
}

void WNHallAgainstCell::setAwayTeamInfo(std::shared_ptr<Team> team) {
    awayTeamInfo_ = std::move(team);
    showTeam(awayTeamInfo_, *rightTeamLabel_, rightTeamImage_);
}

void WNHallAgainstCell::layoutMatchView() {
    WNHallMatchCell::layoutMatchView();
    ui::Rect card = matchView()->bounds();
    double separatorRight = separatorView()->frame().origin.x + separatorView()->frame().size.width;
    double labelWidth = ui::wScale(81), labelHeight = ui::hScale(12);
    double labelY = card.size.height - ui::hScale(24) - labelHeight;
    leftTeamLabel_->setFrame({separatorRight, labelY, labelWidth, labelHeight});
    rightTeamLabel_->setFrame({card.size.width - labelWidth, labelY, labelWidth, labelHeight});
    double logoSize = ui::wScale(45);
    double logoY = card.size.height - ui::hScale(46) - logoSize;
    double logoInset = ui::wScale(18);
    leftTeamImage_->setFrame({separatorRight + logoInset, logoY, logoSize, logoSize});
    rightTeamImage_->setFrame({card.size.width - logoInset - logoSize, logoY, logoSize, logoSize});
    double scoreX = separatorRight + logoInset + logoSize;
    scoreLable_->setFrame({scoreX, ui::hScale(44), rightTeamImage_->frame().origin.x - scoreX, ui::hScale(20)});
}
