#include "Classes/Data/Record/WNRecordHeaderView.h"

#include "NetworkService/Model/Team.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

WNRecordHeaderView::WNRecordHeaderView() {
    teamLabel_ = ui::make<ui::Label>();
    teamLabel_->setFont(ui::Font::systemFont(14));
    addSubview(teamLabel_);
}

void WNRecordHeaderView::setTeam(std::shared_ptr<Team> team) {
    team_ = std::move(team);
    teamLabel_->setText(team_ ? team_->teamName() : std::string());
}

void WNRecordHeaderView::layoutSubviews() { teamLabel_->setFrame(bounds()); }

void WNFightRecordHeadView::setIsEmpty(bool empty) {
    isEmpty_ = empty;
    for (const auto& subview : subviews()) subview->setHidden(empty);
}
