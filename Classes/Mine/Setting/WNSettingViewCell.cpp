#include "Classes/Mine/Setting/WNSettingViewCell.h"

#include <limits>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/UserNotifications.h"

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::max();

ui::Size measured(const std::string& text, double fontSize, double width = kUnbounded) {
    return WNUtitiesMethod::sizeForString(text, ui::Font::systemFont(fontSize), {width, kUnbounded});
}

std::shared_ptr<ui::Label> label(const ui::Font& font, const ui::Color& color, ui::TextAlignment alignment) {
    auto made = std::make_shared<ui::Label>();
    made->setFont(font);
    made->setTextColor(color);
    made->setTextAlignment(alignment);
    made->setBackgroundColor(ui::Color::clearColor());
    return made;
}

const ui::Color kGreyText = ui::Color::rgb(162, 166, 178);

double storedHeightOr(const char* key, double fallback) {
    auto stored = foundation::UserDefaults::standard().doubleForKey(key);
    return stored > 0 ? stored : fallback;
}

}  // namespace

WNSettingViewCell::WNSettingViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)),
      leftMargin(ui::wScale(25)),
      upMargin(ui::hScale(35)),
      verticalMiddle(ui::hScale(14)) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const double width = getContentLabelWidth();
    tittleLabel = label(tittleFont, ui::Color::rgb(54, 54, 54), ui::TextAlignment::Left);
    tittleLabel->setFrame({leftMargin, upMargin, width, getTittleLabelSize(kNoticeTitle).height});
    tittleLabel->setText(kNoticeTitle);
    contentView()->addSubview(tittleLabel);

    contentLabel = label(contentFont, kGreyText, ui::TextAlignment::Left);
    contentLabel->setNumberOfLines(0);
    contentLabel->setFrame(
        {leftMargin, tittleLabel->frame().maxY() + verticalMiddle, width, getContentLabelSize(kNoticeText).height});
    contentLabel->setText(kNoticeText);
    contentView()->addSubview(contentLabel);

    lineLabel = std::make_shared<ui::Label>();
    lineLabel->setBackgroundColor(ui::Color::rgb(231, 231, 231));
    contentView()->addSubview(lineLabel);
    placeLineBelow(*contentLabel);
}

void WNSettingViewCell::placeLineBelow(const ui::View& view) {
    lineLabel->setFrame({leftMargin, view.frame().maxY() + ui::hScale(19), ui::wScale(724) - 2 * leftMargin, 0.5});
    myHeight = lineLabel->frame().maxY();
}

ui::Size WNSettingViewCell::getTittleLabelSize(const std::string& text) { return measured(text, 15); }

ui::Size WNSettingViewCell::getCloseLabelSize() { return measured("已关闭", 15); }

double WNSettingViewCell::getContentLabelWidth() {
    return ui::wScale(724) - 2 * ui::wScale(25) - getCloseLabelSize().width - 40;
}

ui::Size WNSettingViewCell::getContentLabelSize(const std::string& text) {
    return measured(text, 13, getContentLabelWidth());
}

double WNSettingViewCell::getSettingCellHeight() {
    return ui::hScale(35) + getTittleLabelSize(kNoticeTitle).height + getContentLabelSize(kNoticeText).height +
           ui::hScale(14) + ui::hScale(19) + 0.5;
}

WNSettingNoticeCell::WNSettingNoticeCell(std::string reuseIdentifier) : WNSettingViewCell(std::move(reuseIdentifier)) {
    const auto size = getCloseLabelSize();
    closeLabel = label(tittleFont, kGreyText, ui::TextAlignment::Right);
    closeLabel->setFrame({ui::wScale(724) - ui::wScale(25) - size.width, ui::hScale(57), size.width, size.height});
    bool allowed = ui::UserNotifications::shared().currentSettingsTypes() != 0;
    closeLabel->setText(allowed ? "已开启" : "已关闭");
    contentView()->addSubview(closeLabel);
}

WNSettingFeedbackCell::WNSettingFeedbackCell(std::string reuseIdentifier)
    : WNSettingViewCell(std::move(reuseIdentifier)) {
    tittleLabel->setText("反馈");
    auto title = tittleLabel->frame();
    tittleLabel->setFrame({title.origin.x, ui::hScale(19), title.size.width, title.size.height});
    const double width = ui::wScale(724) - 2 * leftMargin;
    contentLabel->setText(kText);
    contentLabel->setFrame(
        {leftMargin, tittleLabel->frame().maxY() + verticalMiddle, width, measured(kText, 13, width).height});
    contactLabel = label(contentFont, ui::Color::rgb(0, 218, 221), ui::TextAlignment::Left);
    contactLabel->setFrame({leftMargin, contentLabel->frame().maxY() + ui::hScale(19), width, title.size.height});
    contactLabel->setText(std::string("用户反馈QQ群号码：") + kGroupNumber);
    contentView()->addSubview(contactLabel);
    placeLineBelow(*contactLabel);
    foundation::UserDefaults::standard().setDouble(myHeight, kHeightKey);
}

double WNSettingFeedbackCell::getSettingCellHeight() {
    // Before any row was laid out (first display after installation) a
    // throw-away row measures itself, so the row shows at full height.
    return storedHeightOr(kHeightKey, WNSettingFeedbackCell("").myHeight);
}

WNSettingAboutCell::WNSettingAboutCell(std::string reuseIdentifier) : WNSettingViewCell(std::move(reuseIdentifier)) {
    contentLabel->removeFromSuperview();
    tittleLabel->setText("关于");
    auto title = tittleLabel->frame();
    tittleLabel->setFrame({title.origin.x, ui::hScale(19), title.size.width, title.size.height});

    auto logo = ui::Image::named("mine_setting_logo");
    pictureView = std::make_shared<ui::ImageView>(logo);
    pictureView->setFrame(
        {leftMargin, tittleLabel->frame().maxY() + ui::hScale(19), logo->size().width, logo->size().height});
    pictureView->setBackgroundColor(ui::Color::clearColor());
    pictureView->layer().setCornerRadius(5);
    pictureView->setClipsToBounds(true);
    pictureView->setContentMode(ui::ContentMode::ScaleAspectFill);
    pictureView->setUserInteractionEnabled(true);
    addSubview(pictureView);

    versionLabel = label(contentFont, kGreyText, ui::TextAlignment::Left);
    versionLabel->setText("V" + foundation::Bundle::main().shortVersion());
    auto text = measured(versionLabel->text(), 13);
    versionLabel->setFrame({leftMargin + (pictureView->frame().size.width - text.width) / 2,
                            pictureView->frame().maxY() + ui::hScale(19), text.width, text.height});
    contentView()->addSubview(versionLabel);
    placeLineBelow(*versionLabel);
    foundation::UserDefaults::standard().setDouble(myHeight, kHeightKey);

    auto taps = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { appNameLabelFiveTap(); });
    taps->setNumberOfTapsRequired(kTapsToOpenDiagnostics);
    pictureView->addGestureRecognizer(taps);
}

double WNSettingAboutCell::getSettingCellHeight() {
    return storedHeightOr(kHeightKey, WNSettingAboutCell("").myHeight);
}

void WNSettingAboutCell::appNameLabelFiveTap() {
    if (imageDelegate) imageDelegate->imageClickGoToPrivacy();
}
