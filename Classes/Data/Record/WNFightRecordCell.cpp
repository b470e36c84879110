#include "Classes/Data/Record/WNFightRecordCell.h"

#include "Classes/Data/Record/WNRecordColumns.h"
#include "Classes/Data/Record/WNRecordValue.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Label.h"

namespace {

bool isTeam(const nlohmann::json& competitor, const std::shared_ptr<Team>& team) {
    return team && team->hasTeamId() &&
           WNRecordValue::isNumber(WNRecordValue::member(competitor, "id"), team->teamId());
}

std::string groundText(const nlohmann::json* competitor) {
    return competitor && WNRecordValue::isNumberZero(WNRecordValue::member(*competitor, "ground")) ? "主场" : "客场";
}

}  // namespace

WNFightRecordCell::WNFightRecordCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    leftHomeAway_ = WNRecordColumns::makeLabel(12, "#333333", "主场");
    matchDate_ = WNRecordColumns::makeLabel(12, "#333333", "2016-02-02");
    matchScore_ = WNRecordColumns::makeLabel(15, "#333333", "1-1");
    halfScore_ = WNRecordColumns::makeLabel(10, "#999999", "(0-0)");
    matchName_ = WNRecordColumns::makeLabel(12, "#333333", "中超");
    rightHomeAway_ = WNRecordColumns::makeLabel(12, "#333333", "客场");
    for (const auto& label : {leftHomeAway_, matchDate_, matchScore_, halfScore_, matchName_, rightHomeAway_})
        contentView()->addSubview(label);
}

void WNFightRecordCell::setRecordData(nlohmann::json meeting) {
    recordData_ = std::move(meeting);
    using WNRecordValue::member;
    const nlohmann::json* competitors = member(recordData_, "competitors");
    const nlohmann::json* left = nullptr;
    const nlohmann::json* right = nullptr;
    if (competitors && competitors->is_array() && !competitors->empty()) {
        left = &competitors->front();
        right = &competitors->back();
        if (isTeam(*right, leftTeam_) && isTeam(*left, rightTeam_)) std::swap(left, right);
    }
    matchDate_->setText(WNRecordValue::matchDate(recordData_));
    leftHomeAway_->setText(groundText(left));
    rightHomeAway_->setText(groundText(right));
    matchName_->setText(WNRecordValue::text(member(recordData_, "abbreviation")));
    auto goals = [](const nlohmann::json* side) {
        return side ? WNRecordValue::countTextOr(member(*side, "finalResult"), "0") : std::string("0");
    };
    matchScore_->setText(goals(left) + "-" + goals(right));
    halfScore_->setText("(" + WNRecordValue::firstHalfResult(left) + "-" + WNRecordValue::firstHalfResult(right) + ")");
    setNeedsLayout();
}

void WNFightRecordCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    WNRecordColumns columns(contentView()->bounds(), 5);
    leftHomeAway_->setFrame(columns.column(0));
    matchDate_->setFrame(columns.column(1));
    columns.placeScores(*matchScore_, *halfScore_);
    matchName_->setFrame(columns.column(3));
    rightHomeAway_->setFrame(columns.column(4));
}
