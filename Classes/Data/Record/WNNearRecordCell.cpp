#include "Classes/Data/Record/WNNearRecordCell.h"

#include "Classes/Data/Record/WNRecordColumns.h"
#include "Classes/Data/Record/WNRecordValue.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

WNNearRecordCell::WNNearRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    matchDate_ = WNRecordColumns::makeLabel(12, "#333333");
    homeTeam_ = WNRecordColumns::makeLabel(12, "#333333");
    matchScore_ = WNRecordColumns::makeLabel(15, "#333333");
    halfScore_ = WNRecordColumns::makeLabel(10, "#999999");
    awayTeam_ = WNRecordColumns::makeLabel(12, "#333333");
    matchName_ = WNRecordColumns::makeLabel(12, "#333333");
    resultImage_ = ui::make<ui::ImageView>();
    resultImage_->setBackgroundColor(ui::Color::whiteColor());
    resultImage_->setContentMode(ui::ContentMode::Center);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             matchDate_, homeTeam_, matchScore_, halfScore_, awayTeam_, matchName_, resultImage_})
        contentView()->addSubview(view);
}

const char* WNNearRecordCell::imageNameOfMark(Mark mark) {
    switch (mark) {
        case Mark::Win: return "win_ic";
        case Mark::Lose: return "lose_ic";
        default: return "live_detail_normal_ic";
    }
}

void WNNearRecordCell::setRecordData(nlohmann::json match) {
    recordData_ = std::move(match);
    using WNRecordValue::member;
    auto [home, away] = WNRecordValue::homeAndAway(recordData_);
    auto field = [](const nlohmann::json* side, const char* key) {
        return side ? WNRecordValue::text(member(*side, key)) : std::string();
    };
    auto goals = [](const nlohmann::json* side) {
        return side ? WNRecordValue::countTextOr(member(*side, "finalResult"), "0") : std::string("0");
    };
    matchDate_->setText(WNRecordValue::matchDate(recordData_));
    homeTeam_->setText(field(home, "name"));
    awayTeam_->setText(field(away, "name"));
    matchName_->setText(WNRecordValue::text(member(recordData_, "abbreviation")));
    matchScore_->setText(goals(home) + "-" + goals(away));
    halfScore_->setText("(" + WNRecordValue::firstHalfResult(home) + "-" + WNRecordValue::firstHalfResult(away) + ")");
    bool teamIsHome =
        home && team_ && team_->hasTeamId() && WNRecordValue::isNumber(member(*home, "id"), team_->teamId());
    const nlohmann::json* own = teamIsHome ? home : away;
    const nlohmann::json* other = teamIsHome ? away : home;
    auto scored = [](const nlohmann::json* side) {
        return side ? WNRecordValue::integer(WNRecordValue::member(*side, "finalResult")) : 0;
    };
    int64_t difference = scored(own) - scored(other);
    mark_ = difference >= 1 ? Mark::Win : difference == 0 ? Mark::Draw : Mark::Lose;
    resultImage_->setImage(ui::Image::named(imageNameOfMark(mark_)));
    setNeedsLayout();
}

void WNNearRecordCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    WNRecordColumns columns(contentView()->bounds(), 6);
    matchDate_->setFrame(columns.column(0));
    homeTeam_->setFrame(columns.column(1));
    columns.placeScores(*matchScore_, *halfScore_);
    awayTeam_->setFrame(columns.column(3));
    matchName_->setFrame(columns.column(4));
    resultImage_->setFrame(columns.column(5));
}
