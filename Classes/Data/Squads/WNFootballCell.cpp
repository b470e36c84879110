#include "Classes/Data/Squads/WNFootballCell.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Player.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextMeasurer.h"

namespace {

struct PositionTag {
    const char* position;
    const char* colour;
    unsigned type;
};

constexpr PositionTag kTags[] = {
    {"守门员", "#ffca00", WNFootballCell::kGoalkeeper},
    {"后卫", "#8adbfa", WNFootballCell::kDefender},
    {"中场", "#62eb97", WNFootballCell::kMidfielder},
    {"前锋", "#cec1f3", WNFootballCell::kForward},
};
constexpr const char* kSubstituteText = "替补";
constexpr const char* kSubstituteColour = "#f9f9f9";

std::shared_ptr<ui::Label> makeLabel(double fontSize, ui::TextAlignment alignment) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextAlignment(alignment);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

}  // namespace

WNFootballCell::WNFootballCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNSquadsCell(style, reuseIdentifier) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    double rowWidth = ui::wScale(250), row = ui::hScale(28);
    double number = WNUtitiesMethod::sizeForString("242", ui::Font::systemFont(12),
                                                   {ui::TextMeasurer::kUnlimited, ui::TextMeasurer::kUnlimited})
                        .width;
    double margin = std::floor(ui::wScale(7)), gap = std::floor(ui::wScale(10));
    positionLabel_ = makeLabel(9, ui::TextAlignment::Center);
    positionLabel_->setFrame({0, 0, ui::wScale(50), row});
    positionLabel_->setTextColor(ui::Color::blackColor());
    positionLabel_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(kSubstituteColour));
    numberLabel_ = makeLabel(12, ui::TextAlignment::Center);
    numberLabel_->setFrame({rowWidth - margin - number, 0, number, row});
    numberLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#999999"));
    playerName_ = makeLabel(12, ui::TextAlignment::Left);
    playerName_->setFrame({ui::wScale(50) + gap, 0, ui::wScale(200) - (margin + number + 2 * gap), row});
    playerName_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#333333"));
    auto bottomLine = ui::make<ui::Label>();
    bottomLine->setFrame({0, row - ui::hScale(0.5), rowWidth, ui::hScale(0.5)});
    bottomLine->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    upLine_ = ui::make<ui::View>();
    upLine_->setFrame({0, 0, rowWidth, ui::hScale(0.5)});
    upLine_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#e0e0e0"));
    upLine_->setHidden(true);
    for (const std::shared_ptr<ui::View>& view : std::initializer_list<std::shared_ptr<ui::View>>{
             positionLabel_, numberLabel_, playerName_, bottomLine, upLine_})
        contentView()->addSubview(view);
}

void WNFootballCell::loadDataWithPlayer(const std::shared_ptr<Player>& player) {
    playerName_->setText(player ? player->name() : "");
    positionLabel_->setText(player ? player->position() : "");
    numberLabel_->setText(player && !player->isNil("number") ? std::to_string(player->number()) : "");
    loadPositionWithPlayer(player);
}

void WNFootballCell::loadPositionWithPlayer(const std::shared_ptr<Player>& player) {
    std::string position = player ? player->position() : std::string();
    const PositionTag* tag = nullptr;
    for (const auto& known : kTags)
        if (position == known.position) tag = &known;
    positionLabel_->setText(tag ? tag->position : kSubstituteText);
    positionLabel_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString(tag ? tag->colour : kSubstituteColour));
    type_ = tag ? tag->type : kSubstitute;
}

WNFootballSubstitutionCell::WNFootballSubstitutionCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : WNFootballCell(style, reuseIdentifier) {
    positionLabel_->setTextColor(WNUtitiesMethod::colorWithHexColorString("#333333"));
    positionLabel_->setBackgroundColor(ui::Color::clearColor());
}
