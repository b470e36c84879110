#include "Classes/Data/Record/WNFutureRecordCell.h"

#include "Classes/Data/Record/WNRecordColumns.h"
#include "Classes/Data/Record/WNRecordValue.h"
#include "platform/ui/Label.h"

WNFutureRecordCell::WNFutureRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    matchDate_ = WNRecordColumns::makeLabel(12, "#333333");
    homeTeam_ = WNRecordColumns::makeLabel(12, "#333333");
    matchScore_ = WNRecordColumns::makeLabel(12, "#333333", "-");
    awayTeam_ = WNRecordColumns::makeLabel(12, "#333333");
    matchName_ = WNRecordColumns::makeLabel(12, "#333333");
    for (const auto& label : {matchDate_, homeTeam_, matchScore_, awayTeam_, matchName_})
        contentView()->addSubview(label);
}

void WNFutureRecordCell::setRecordData(nlohmann::json match) {
    recordData_ = std::move(match);
    using WNRecordValue::member;
    auto [home, away] = WNRecordValue::homeAndAway(recordData_);
    auto name = [](const nlohmann::json* side) {
        return side ? WNRecordValue::text(member(*side, "name")) : std::string();
    };
    matchDate_->setText(WNRecordValue::matchDate(recordData_));
    homeTeam_->setText(name(home));
    awayTeam_->setText(name(away));
    matchName_->setText(WNRecordValue::text(member(recordData_, "abbreviation")));
}

void WNFutureRecordCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    WNRecordColumns columns(contentView()->bounds(), 5);
    matchDate_->setFrame(columns.column(0));
    homeTeam_->setFrame(columns.column(1));
    matchScore_->setFrame(columns.column(2));
    awayTeam_->setFrame(columns.column(3));
    matchName_->setFrame(columns.column(4));
}
