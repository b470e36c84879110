#include "Classes/Data/Record/WNStatisticTableViewCell.h"

#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNRecordValue.h"
#include "Classes/Data/Record/WNStatisticSocreBar.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

constexpr const char* kWinner = "#00cfd1";
constexpr const char* kLoser = "#999999";

struct RowField {
    const char* name;
    std::optional<std::string> Statistic::*field;
};

constexpr RowField kRows[WNStatisticTableViewCell::kRowCount] = {
    {"越位", &Statistic::offsides},         {"犯规", &Statistic::fouls},
    {"黄牌", &Statistic::yellow},           {"红牌", &Statistic::red},
    {"角球", &Statistic::cornerKicks},      {"界外球", &Statistic::throwIns},
    {"球门球", &Statistic::goalKicks},      {"任意球", &Statistic::freeKicks},
    {"控球率", &Statistic::ballPossession}, {"门内射球", &Statistic::shotsOnGoal},
    {"门外射球", &Statistic::shotsOffGoal}, {"门将补球", &Statistic::goalkeeperSaves},
};

std::shared_ptr<ui::Label> makeLabel(const std::string& text, ui::TextAlignment alignment) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString("#333333"));
    label->setTextAlignment(alignment);
    label->setText(text);
    return label;
}

bool belongsTo(const Statistic& model, const std::shared_ptr<Team>& team) {
    return model.teamId && team && team->hasTeamId() && *model.teamId == team->teamId();
}

std::string fieldText(const Statistic* model, int row) {
    if (!model) return {};
    return (model->*kRows[row].field).value_or("");
}

}  // namespace

WNStatisticTableViewCell::WNStatisticTableViewCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier),
      leftBarLength_(ui::wScale(kInitialBarLength)),
      rightBarLength_(ui::wScale(kInitialBarLength)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    bottmonLine_ = ui::make<ui::View>();
    bottmonLine_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    leftScoreLabel_ = makeLabel("18", ui::TextAlignment::Left);
    statisticName_ = makeLabel("得分", ui::TextAlignment::Center);
    rightScoreLabel_ = makeLabel("18", ui::TextAlignment::Right);
    leftScoreBar_ = ui::make<WNStatisticSocreBar>(0);
    leftScoreBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kLoser));
    rightScoreBar_ = ui::make<WNStatisticSocreBar>(1);
    rightScoreBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kWinner));
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             bottmonLine_, leftScoreLabel_, leftScoreBar_, statisticName_, rightScoreBar_, rightScoreLabel_})
        contentView()->addSubview(view);
}

std::string WNStatisticTableViewCell::nameOfRow(int row) {
    return row >= 0 && row < kRowCount ? kRows[row].name : std::string();
}

void WNStatisticTableViewCell::setStatisticArray(std::vector<Statistic> statistics) {
    statisticArray_ = std::move(statistics);
    const Statistic* left = nullptr;
    const Statistic* right = nullptr;
    if (!statisticArray_.empty()) {
        const Statistic& first = statisticArray_.front();
        if (belongsTo(first, leftTeam_)) {
            left = &first;
            right = &statisticArray_.back();
        } else if (belongsTo(first, rightTeam_)) {
            right = &first;
            left = &statisticArray_.back();
        }
    }
    if (row_ >= 0 && row_ < kRowCount) {
        statisticName_->setText(kRows[row_].name);
        leftScoreLabel_->setText(fieldText(left, row_));
        rightScoreLabel_->setText(fieldText(right, row_));
    }
    for (const auto& label : {leftScoreLabel_, rightScoreLabel_})
        if (label->text().empty()) label->setText("0");
    setScoreBarState();
}

void WNStatisticTableViewCell::setScoreBarState() {
    int64_t a = WNRecordValue::leadingInteger(leftScoreLabel_->text());
    int64_t b = WNRecordValue::leadingInteger(rightScoreLabel_->text());
    if (a + b != 0) {
        double sum = static_cast<double>(a + b);
        leftBarLength_ = static_cast<double>(a) / sum * ui::wScale(kHalfBarLength);
        rightBarLength_ = static_cast<double>(b) / sum * ui::wScale(kHalfBarLength);
    } else {
        leftBarLength_ = 0;
        rightBarLength_ = 0;
    }
    leftScoreBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(a < b ? kLoser : kWinner));
    rightScoreBar_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(b < a ? kLoser : kWinner));
    setNeedsLayout();
    layoutIfNeeded();
}

void WNStatisticTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Rect all = contentView()->bounds();
    double inset = ui::wScale(35);
    double middleX = all.width() / 2, middleY = all.height() / 2;
    double rule = ui::hScale(0.5);
    bottmonLine_->setFrame({inset, all.height() - rule, std::max(0.0, all.width() - 2 * inset), rule});
    auto place = [&](const std::shared_ptr<ui::Label>& label, double x) {
        ui::Size size = ui::TextMeasurer::measure(label->text(), label->font());
        label->setFrame({x, middleY - size.height / 2, size.width, size.height});
        return size.width;
    };
    place(leftScoreLabel_, inset + ui::wScale(10));
    double rightWidth = ui::TextMeasurer::measure(rightScoreLabel_->text(), rightScoreLabel_->font()).width;
    place(rightScoreLabel_, all.width() - inset - ui::wScale(10) - rightWidth);
    double nameWidth = ui::TextMeasurer::measure(statisticName_->text(), statisticName_->font()).width;
    place(statisticName_, middleX - nameWidth / 2);
    double barHeight = ui::hScale(2);
    double gap = ui::wScale(50);
    leftScoreBar_->setFrame({middleX - gap - leftBarLength_, middleY - barHeight / 2, leftBarLength_, barHeight});
    rightScoreBar_->setFrame({middleX + gap, middleY - barHeight / 2, rightBarLength_, barHeight});
}
