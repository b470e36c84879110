#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanelDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

constexpr long kCaptionCompact = 0;
constexpr long kCaptionHD = 1;

}  // namespace

QMMediaPlayerCaptionControlPanel::QMMediaPlayerCaptionControlPanel(long appearenceStyle)
    : appearenceStyle_(appearenceStyle) {
    makeControls();
    addSubview(airPlayView_);
    metrics_ = {{"bufferbuttonWidth", 50}, {"buttonWidth", 45},      {"buttonHeight", 22},
                {"buttonBottom", 14},      {"buttonRight", 24},      {"titleLabelLeft", 50},
                {"titleLabelRight", 24},   {"titleLabelBottom", 15}, {"shareButtonRight", 10}};
    if (appearenceStyle_ != kCaptionHD && appearenceStyle_ != kCaptionCompact) return;
    subViewsDictionary_ = {{"_titleLabel", titleLabel_},
                           {"_shareButton", shareButton_},
                           {"_bufferButton", bufferButton_},
                           {"_airPlayView", airPlayView_}};
    if (appearenceStyle_ == kCaptionHD) {
        subViewsDictionary_["_backToLiveButton"] = backToLiveButton_;
    } else {
        subViewsDictionary_["_excerptsButton"] = excerptsButton_;
        subViewsDictionary_["_streamListButton"] = streamListButton_;
    }
}

std::shared_ptr<QMMediaPlayerButton> QMMediaPlayerCaptionControlPanel::makeBorderedButton(
    const char* title, double fontSize, void (QMMediaPlayerCaptionControlPanel::*action)(ui::Button&)) {
    auto button = std::make_shared<QMMediaPlayerButton>(ui::ButtonType::Custom);
    button->setTitle(title);
    button->titleLabel()->setFont(ui::Font::systemFont(fontSize));
    button->setTitleColor(htmlColor("#29c4c6"), ui::ControlState::Highlighted);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(htmlColor("#ffffff"));
    button->layer().setCornerRadius(2);
    button->addTarget(
        this, [this, action](ui::Control& sender) { (this->*action)(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);
    return button;
}

void QMMediaPlayerCaptionControlPanel::makeControls() {
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setTextColor(ui::Color::whiteColor());
    titleLabel_->setTextAlignment(ui::TextAlignment::Left);
    titleLabel_->setFont(ui::Font::systemFont(15));

    if (appearenceStyle_ == kCaptionHD)
        backToLiveButton_ =
            makeBorderedButton("回到直播", 14, &QMMediaPlayerCaptionControlPanel::backToLiveButtonAction);
    if (appearenceStyle_ == kCaptionCompact) {
        excerptsButton_ = makeBorderedButton("相关", 12, &QMMediaPlayerCaptionControlPanel::excerptsButtonAction);
        streamListButton_ = makeBorderedButton("标清", 12, &QMMediaPlayerCaptionControlPanel::streamListButtonAction);
    }

    bufferButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    bufferButton_->setTitle("投诉卡顿");
    bufferButton_->setTitleColor(htmlColor("#f6d208"));
    bufferButton_->titleLabel()->setFont(ui::Font::systemFont(appearenceStyle_ == kCaptionCompact ? 10 : 14));
    bufferButton_->layer().setBorderWidth(1);
    bufferButton_->layer().setBorderColor(htmlColor("#f6d208"));
    bufferButton_->layer().setCornerRadius(2);
    bufferButton_->addTarget(
        this, [this](ui::Control& sender) { bufferButtonAction(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);

    shareButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    shareButton_->setImage(ui::Image::named("bt_share"));
    shareButton_->setImage(ui::Image::named("bt_share_press"), ui::ControlState::Highlighted);
    shareButton_->addTarget(
        this, [this](ui::Control& sender) { shareButtonAction(static_cast<ui::Button&>(sender)); },
        ui::ControlEvent::TouchUpInside);

    backGroundImageView_ = std::make_shared<ui::ImageView>();

    const ui::Rect airPlayFrame{0, 0, 45, appearenceStyle_ == kCaptionHD ? 45.0 : 22.0};
    airPlayView_ =
        std::make_shared<QMMediaPlayerAirPlayView>(airPlayFrame, "player_bt_airplay", "player_bt_airplay_press");
}

void QMMediaPlayerCaptionControlPanel::listenToAirPlay() {
    auto self = std::static_pointer_cast<QMMediaPlayerCaptionControlPanel>(shared_from_this());
    airPlayView_->setDelegate(std::weak_ptr<QMMediaPlayerAirPlayViewDelegate>(self));
}

// ---- taps

void QMMediaPlayerCaptionControlPanel::backToLiveButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelDidTapOnBackToLiveButton(*this, sender);
}

void QMMediaPlayerCaptionControlPanel::excerptsButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelDidTapOnExcerptsButton(*this, sender);
}

void QMMediaPlayerCaptionControlPanel::streamListButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelDidTapOnStreamListButton(*this, sender);
}

void QMMediaPlayerCaptionControlPanel::bufferButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelDidTapOnBufferButton(*this, sender);
}

void QMMediaPlayerCaptionControlPanel::shareButtonAction(ui::Button& sender) {
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelDidTapOnShareButton(*this, sender);
}

void QMMediaPlayerCaptionControlPanel::didBrowserAvailableAirplayDevices(bool available) {
    if (airPlayView_->isHidden() == available) {
        airPlayView_->setHidden(!available);
        setNeedsUpdateConstraints();
        layoutIfNeeded();
    }
    if (auto delegate = delegate_.lock()) delegate->playerCaptionControlPanelAirPlayIsDetected(*this, available);
}

// ---- layout

void QMMediaPlayerCaptionControlPanel::updateConstraints() {
    ui::View::updateConstraints();
    listenToAirPlay();
    layout_.removeAll();
    if (appearenceStyle_ == kCaptionHD) {
        isFullScreen_ ? layoutHDLandscape() : layoutHDPortrait();
    } else if (appearenceStyle_ == kCaptionCompact) {
        isFullScreen_ ? layoutCompactLandscape() : layoutCompactPortrait();
    }
}

void QMMediaPlayerCaptionControlPanel::alignVertically(ui::ConstraintMaker& make, RowAlignment alignment) const {
    if (alignment) {
        make.bottom().equalTo(-*alignment);
    } else {
        make.centerY().equalTo(0);
    }
}

void QMMediaPlayerCaptionControlPanel::placeTitleAndRow(double titleLeft, const std::vector<RowItem>& items,
                                                        double trailingGap, RowAlignment alignment) {
    std::shared_ptr<ui::View> rightNeighbour;
    double gapRight = trailingGap;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        layout_.install(item->view, [&](ui::ConstraintMaker& make) {
            if (rightNeighbour) {
                make.right().equalTo(ui::leftOf(rightNeighbour)).offset(-gapRight);
            } else {
                make.right().equalTo(-gapRight);
            }
            make.size().equalTo(item->size);
            alignVertically(make, alignment);
        });
        rightNeighbour = item->view;
        gapRight = item->gapBefore;
    }
    layout_.install(titleLabel_, [&](ui::ConstraintMaker& make) {
        make.left().equalTo(titleLeft);
        if (rightNeighbour) {
            make.right().equalTo(ui::leftOf(rightNeighbour)).offset(-gapRight);
        } else {
            make.right().equalTo(-gapRight);
        }
    });
}

void QMMediaPlayerCaptionControlPanel::placeAloneAtRight(const std::shared_ptr<ui::View>& view, ui::Size size,
                                                         RowAlignment alignment) {
    layout_.install(view, [&](ui::ConstraintMaker& make) {
        make.right().equalTo(-metric("shareButtonRight"));
        make.size().equalTo(size);
        alignVertically(make, alignment);
    });
}

void QMMediaPlayerCaptionControlPanel::layoutHDPortrait() {
    QMMediaPlayerLayoutPass::detach(*this, {bufferButton_});
    backToLiveButton_->titleLabel()->setFont(ui::Font::systemFont(12));
    titleLabel_->setFont(ui::Font::systemFont(15));
    if (!isShowInProtraitStyle_) {
        QMMediaPlayerLayoutPass::detach(*this, {titleLabel_, backToLiveButton_, shareButton_});
        setBackgroundColor(ui::Color::clearColor());
        // A 44-point bar cannot also keep the control 12 above its bottom:
        // centred, the control stays inside the bar.
        placeAloneAtRight(airPlayView_, {44, 44}, std::nullopt);
        return;
    }
    QMMediaPlayerLayoutPass::attach(*this, {titleLabel_, backToLiveButton_, shareButton_});
    setBackgroundColor(htmlColor("#000000", 0.7));
    std::vector<RowItem> items;
    // Only back to live keeps a gap to what follows it.
    auto gapAfterLast = [&] { return !items.empty() && items.back().view == backToLiveButton_ ? 10.0 : 0.0; };
    if (isShown(backToLiveButton_)) items.push_back({backToLiveButton_, {63, 22}, 0});
    if (isShown(airPlayView_)) items.push_back({airPlayView_, {44, 44}, gapAfterLast()});
    if (isShown(shareButton_)) items.push_back({shareButton_, {44, 44}, gapAfterLast()});
    placeTitleAndRow(18, items, 0, std::nullopt);
    layout_.install(titleLabel_, [](ui::ConstraintMaker& make) { make.centerY().equalTo(0); });
}

void QMMediaPlayerCaptionControlPanel::layoutHDLandscape() {
    setBackgroundColor(htmlColor("#222e36", 0.7));
    titleLabel_->setFont(ui::Font::systemFont(17));
    backToLiveButton_->titleLabel()->setFont(ui::Font::systemFont(14));
    QMMediaPlayerLayoutPass::attach(*this, {bufferButton_, titleLabel_, backToLiveButton_, shareButton_});
    std::vector<RowItem> items;
    if (isShown(bufferButton_)) items.push_back({bufferButton_, {68, 27}, 0});
    if (isShown(backToLiveButton_)) items.push_back({backToLiveButton_, {68, 27}, items.empty() ? 0.0 : 28.0});
    if (isShown(airPlayView_)) items.push_back({airPlayView_, {60, 60}, 0});
    if (isShown(shareButton_)) items.push_back({shareButton_, {60, 60}, 0});
    placeTitleAndRow(50, items, 0, std::nullopt);
    layout_.install(titleLabel_, [](ui::ConstraintMaker& make) { make.centerY().equalTo(10); });
}

void QMMediaPlayerCaptionControlPanel::layoutCompactPortrait() {
    auto self = shared_from_this();
    QMMediaPlayerLayoutPass::attach(*this, {backGroundImageView_});
    QMMediaPlayerLayoutPass::detach(*this,
                                    {titleLabel_, bufferButton_, excerptsButton_, streamListButton_, shareButton_});
    setBackgroundColor(ui::Color::clearColor());
    backGroundImageView_->setBackgroundColor(ui::Color::clearColor());
    layout_.install(backGroundImageView_, [&](ui::ConstraintMaker& make) { make.edges().equalTo(self); });
    placeAloneAtRight(airPlayView_, {metric("buttonWidth"), metric("buttonHeight")}, 12.0);
}

void QMMediaPlayerCaptionControlPanel::layoutCompactLandscape() {
    setBackgroundColor(htmlColor("#000000", 0.7));
    QMMediaPlayerLayoutPass::detach(*this, {backGroundImageView_});
    QMMediaPlayerLayoutPass::attach(*this,
                                    {titleLabel_, bufferButton_, excerptsButton_, streamListButton_, shareButton_});
    const ui::Size button{metric("buttonWidth"), metric("buttonHeight")};
    std::vector<RowItem> items;
    // The text buttons keep 24 from the title and from each other.
    auto textGap = [&] { return items.empty() ? metric("titleLabelRight") : metric("buttonRight"); };
    if (isShown(bufferButton_))
        items.push_back({bufferButton_, {metric("bufferbuttonWidth"), button.height}, textGap()});
    if (isShown(excerptsButton_)) items.push_back({excerptsButton_, button, textGap()});
    if (isShown(streamListButton_)) items.push_back({streamListButton_, button, textGap()});
    const bool airPlayShown = isShown(airPlayView_);
    if (airPlayShown) items.push_back({airPlayView_, button, 14});
    if (isShown(shareButton_)) items.push_back({shareButton_, button, airPlayShown ? 0.0 : metric("shareButtonRight")});
    placeTitleAndRow(metric("titleLabelLeft"), items, metric("shareButtonRight"), metric("buttonBottom"));
    layout_.install(titleLabel_,
                    [&](ui::ConstraintMaker& make) { make.bottom().equalTo(-metric("titleLabelBottom")); });
}
