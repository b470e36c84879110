#include "Classes/Data/Record/WNRecordBlockView.h"

#include "Classes/Data/Record/WNFormHeaderView.h"
#include "Classes/Data/Record/WNRecordColumns.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Live/WNActionTopTitleView.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNRecordBlockView::WNRecordBlockView(const std::string& title, bool withSummary,
                                     std::vector<std::string> columnTitles) {
    if (!title.empty()) {
        titleView_ = ui::make<WNActionTopTitleView>();
        titleView_->setTitleText(title);
        addSubview(titleView_);
    }
    iconImageView_ = ui::make<ui::ImageView>();
    iconImageView_->setContentMode(ui::ContentMode::ScaleToFill);
    addSubview(iconImageView_);
    if (withSummary) {
        nearRecordLabel_ = WNRecordColumns::makeLabel(12, "#999999");
        addSubview(nearRecordLabel_);
    }
    formHeaderView_ = ui::make<WNFormHeaderView>();
    formHeaderView_->setTitleArray(std::move(columnTitles));
    addSubview(formHeaderView_);
}

void WNRecordBlockView::setTeam(std::shared_ptr<Team> team) {
    team_ = std::move(team);
    UIImageViewWNWebCache::wn_setImageWithURL(iconImageView_, team_ ? team_->teamlogo() : std::string(), nullptr);
}

void WNRecordBlockView::layoutSubviews() {
    double inset = ui::wScale(35);
    double inner = std::max(0.0, bounds().width() - 2 * inset);
    double y = 0;
    if (titleView_) {
        titleView_->setFrame({inset, 0, inner, ui::hScale(40.5)});
        y = ui::hScale(40.5);
    }
    double logo = ui::wScale(35);
    y += ui::hScale(10);
    iconImageView_->setFrame({(bounds().width() - logo) / 2, y, logo, logo});
    y += logo;
    if (nearRecordLabel_) {
        y += ui::hScale(12);
        nearRecordLabel_->setFrame({inset, y, inner, ui::hScale(12)});
        y += ui::hScale(12);
    }
    y += ui::hScale(23);
    formHeaderView_->setFrame({inset, y, inner, ui::hScale(32)});
}
