#include "Classes/Mine/Collection/WNOrderBaseCell.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kOrderTimeFormat = "yyyyMMddHHmmss";

std::shared_ptr<ui::Label> orderSmallLabel(const ui::Color& color) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(12));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clearColor());
    return label;
}

bool orderStartHasPassed(const Match& match) {
    auto start = WNUtitiesMethod::dateFromString(match.matchTime(), kOrderTimeFormat);
    return start && start->secondsSince1970 < foundation::Date::now().secondsSince1970;
}

}  // namespace

WNOrderBaseCell::WNOrderBaseCell(std::string reuseIdentifier)
    : WNMineBaseCollectionCell(std::move(reuseIdentifier), itemSize()), left(ui::wScale(207)) {
    loadBaseReset();
    loadRightPart();
}

ui::Size WNOrderBaseCell::itemSize() {
    double width = (ui::wScale(724) - ui::wScale(20) - (ui::wScale(20) - 9) - (ui::wScale(14) - 9)) / 2;
    return {width, cardHeight() + 9};
}

double WNOrderBaseCell::cardHeight() { return ui::wScale(117); }

void WNOrderBaseCell::loadBaseReset() {
    double w = bounds().size.width;
    auto card = std::make_shared<ui::View>(ui::Rect{0, 9, w - 9, cardHeight()});
    card->setBackgroundColor(ui::Color::clearColor());
    card->layer().setBorderWidth(0.5);
    card->layer().setBorderColor(ui::Color::rgb(210, 210, 210));
    card->layer().setCornerRadius(4);
    card->layer().setShadowOffset({0, 1});
    card->layer().setShadowRadius(1);
    card->layer().setShadowColor(ui::Color::rgb(61, 70, 77));
    card->layer().setShadowOpacity(0.2);
    addSubview(card);

    borderView = std::make_shared<ui::View>(ui::Rect{0.5, 9.5, w - 10, cardHeight() - 1});
    borderView->setBackgroundColor(ui::Color::whiteColor());
    borderView->layer().setCornerRadius(3);
    addSubview(borderView);

    middleLine = std::make_shared<ui::View>(ui::Rect{left, 0, middleLineWidth, cardHeight() - 1});
    middleLine->setBackgroundColor(ui::Color::rgb(237, 237, 237));
    borderView->addSubview(middleLine);
}

void WNOrderBaseCell::loadRightPart() {
    double lineRight = left + middleLineWidth;
    double cardRight = borderView->bounds().size.width;
    double tagX = lineRight + ui::wScale(48.5);
    // The tag sticks 2 points out past the card's right edge.
    orderPag = std::make_shared<ui::ImageView>();
    orderPag->setFrame({tagX, ui::hScale(10), cardRight + 2 - tagX, 22});
    borderView->addSubview(orderPag);
    orderPagTitle = orderSmallLabel(hexColor("#999999"));
    orderPagTitle->setTextAlignment(ui::TextAlignment::Center);
    orderPagTitle->setFrame({ui::wScale(3), -1, orderPag->frame().size.width, 22});
    orderPag->addSubview(orderPagTitle);

    double textX = lineRight + ui::wScale(11);
    double timeY = orderPag->frame().origin.y + 22 + ui::hScale(8);
    timeLabel = orderSmallLabel(ui::Color::rgb(105, 105, 105));
    timeLabel->setFrame({textX, timeY, cardRight - textX, 12});
    borderView->addSubview(timeLabel);
    categoryName = orderSmallLabel(ui::Color::rgb(162, 166, 180));
    categoryName->setNumberOfLines(2);
    categoryName->setFrame(
        {textX, timeY + 12 + ui::hScale(8), cardRight - textX, 2 * ui::Font::systemFont(12).lineHeight()});
    borderView->addSubview(categoryName);
}

void WNOrderBaseCell::loadCellTypeWithIndexPath(const ui::IndexPath& path) {
    indexPath = path;
    matchType = path.section == 1 ? kFinished : kNotStarted;
}

void WNOrderBaseCell::loadDataWithMacth(const std::shared_ptr<Match>& row) {
    match = row;
    bringSubviewToFront(cellButton.get());
    if (!match) {
        timeLabel->setText("");
        categoryName->setText("");
        return;
    }
    if (matchType != kFinished) matchType = orderStartHasPassed(*match) ? kStartPassed : kNotStarted;
    timeLabel->setText(WNUtitiesMethod::formatterDateString(match->matchTime(), kOrderTimeFormat, "HH:mm MM月dd日"));
    std::string showName = match->showName();
    categoryName->setText(showName.empty() ? match->cName() : showName);
    loadPagTittleWithStatus(*match);
    setNeedsLayout();
}

void WNOrderBaseCell::loadPagTittleWithStatus(const Match& row) {
    std::string text, color = "#999999", image = "myorder_ig_label1";
    switch (row.liveStatus()) {
        case Match::kNotStarted: text = "未开始"; break;
        case Match::kLive:
        case Match::kLiveAgain:
            text = "直播中";
            color = "#ffffff";
            image = "myorder_ig_label2";
            break;
        case Match::kEnded: text = row.isHighlights() ? "集锦" : row.isRecorded() ? "回放" : "结束"; break;
        default: return;  // an unknown state keeps the tag as it was
    }
    orderPagTitle->setText(text);
    orderPagTitle->setTextColor(WNUtitiesMethod::colorWithHexColorString(color));
    orderPag->setImage(ui::Image::named(image));
}

std::shared_ptr<ui::ImageView> WNOrderBaseCell::makePicture(const ui::Rect& frame) const {
    auto picture = std::make_shared<ui::ImageView>();
    picture->setFrame(frame);
    picture->setBackgroundColor(ui::Color::clearColor());
    picture->setClipsToBounds(true);
    picture->setContentMode(ui::ContentMode::ScaleAspectFill);
    return picture;
}
