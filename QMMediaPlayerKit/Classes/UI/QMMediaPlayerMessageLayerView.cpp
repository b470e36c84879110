#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"

#include <map>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerErrorViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"

namespace {

struct MessageEntry {
    const char* message;
    const char* codeLine;
    QMMediaPlayerMessageLayerView::Style style;
};

using S = QMMediaPlayerMessageLayerView::Style;
constexpr const char* kNoRights = "您所在的区域没有播放版权额~";
constexpr const char* kServiceWeak = "服务器接口不给力哇~重试一次？";
constexpr const char* kTimedOut = "访！问！超！时！~重试一次？";
constexpr const char* kBadData = "数！据！错！误！~重试一次？";

const std::map<long, MessageEntry>& messageTable() {
    static const std::map<long, MessageEntry> table{
        {1, {kNoRights, "错误码：010001", S::kStyleMessageOnly}},
        {2, {kNoRights, "错误码：010002", S::kStyleMessageOnly}},
        {3, {"该内容需要登录才能播放哦~", "错误码：010003", S::kStyleMessageOnly}},
        {4, {"该视频已经下线或者不存在啦~", "错误码：010004", S::kStyleMessageOnly}},
        {5, {"版权限制，伦家不能给你看唉", "错误码：010005", S::kStyleMessageOnly}},
        {7, {"本节目暂时下线，请更换其他节目。", "错误码：010007", S::kStyleMessageOnly}},
        {8, {"验证失败，不能看哦~", "错误码：010008", S::kStyleMessageOnly}},
        {9, {"验证失败，不能看哦!", "错误码：010009", S::kStyleMessageOnly}},
        {10, {"播放地址为空，看看其他节目呗~", "错误码：040001", S::kStyleMessageOnly}},
        {11, {"解码失败，告诉工程师整改！", "错误码：030001", S::kStyleRetryFeedback}},
        {12, {"暂未获取到可用视频资源", "错误码：030002", S::kStyleRetryFeedback}},
        {13, {"无法完成操作", "错误码：030003", S::kStyleRetryFeedback}},
        {14, {"服务器压力山大，请您稍后重试", "错误码：030004", S::kStyleMessageOnly}},
        {20, {"网络真心不给力啊", "错误码：020002", S::kStyleRetry}},
        {21, {"断网了，亲，检查一下吧", "错误码：020001", S::kStyleRetry}},
        {22, {"网络连接失败，请检查网络设置", "错误码：020003", S::kStyleRetry}},
        {23, {"视频加载失败，请稍后重试", "错误码：040002", S::kStyleMessageOnly}},
        {30, {"请求失败，重试一次？", "错误码：040003", S::kStyleRetryFeedback}},
        {31, {"未获取到数据，重试一次？", "错误码：040004", S::kStyleRetryFeedback}},
        {33, {"未获取到播放地址，重试一次？", "错误码：040005", S::kStyleRetryFeedback}},
        {1001, {kServiceWeak, "错误码：011001", S::kStyleRetryFeedback}},
        {1002, {kTimedOut, "错误码：011002", S::kStyleRetryFeedback}},
        {1003, {kBadData, "错误码：011003", S::kStyleRetryFeedback}},
        {1004, {kServiceWeak, "错误码：011004", S::kStyleRetryFeedback}},
        {2001, {kServiceWeak, "错误码：012001", S::kStyleRetryFeedback}},
        {2002, {kTimedOut, "错误码：012002", S::kStyleRetryFeedback}},
        {2003, {kBadData, "错误码：012003", S::kStyleRetryFeedback}},
        {2004, {kServiceWeak, "错误码：012004", S::kStyleRetryFeedback}},
        {-8888, {"系统抽风ing~", "错误码：019999", S::kStyleRetryFeedback}},
    };
    return table;
}

const MessageEntry& entryFor(long identifier) {
    static const MessageEntry fallback{"视频加载失败，请稍后重试。", "错误码：050001", S::kStyleRetryFeedback};
    const auto& table = messageTable();
    auto found = table.find(identifier);
    return found == table.end() ? fallback : found->second;
}

ui::Color greyText() { return QMMediaPlayerUtilities::colorWithHTMLColorMark("cccccc"); }

std::shared_ptr<ui::Label> makeLabel(double fontSize, bool hidden) {
    auto label = std::make_shared<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(greyText());
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::clearColor());
    label->setNumberOfLines(6);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setHidden(hidden);
    return label;
}

constexpr double kLineHeight = 15;
constexpr double kButtonHeight = 24;
constexpr double kButtonCentreBelow = 16;
constexpr double kNarrowButton = 65;
constexpr double kWideButton = 75;
constexpr double kPairOffset = 50;

}  // namespace

QMMediaPlayerMessageLayerView::QMMediaPlayerMessageLayerView()
    : errorLabel_(makeLabel(15, false)), errorCodeLabel_(makeLabel(12, true)) {
    setBackgroundColor(ui::Color::blackColor());
    retryButton_ = makeButton("重  试", &QMMediaPlayerErrorViewDelegate::mediaPlayerErrorViewShouldRetryToPlay);
    ignoreButton_ = makeButton("继  续", &QMMediaPlayerErrorViewDelegate::mediaPlayerErrorViewShouldContinueToPlay);
    feedBackButton_ = makeButton("反  馈", &QMMediaPlayerErrorViewDelegate::mediaPlayerErrorViewClickOnFeedBack);
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>>{errorLabel_, errorCodeLabel_, retryButton_,
                                                                             ignoreButton_, feedBackButton_}) {
        addSubview(view);
    }
}

std::shared_ptr<ui::Button> QMMediaPlayerMessageLayerView::makeButton(
    const std::string& title, void (QMMediaPlayerErrorViewDelegate::*operation)()) {
    auto button = std::make_shared<ui::Button>();
    const ui::Color accent = QMMediaPlayerUtilities::colorWithHTMLColorMark("29c4c6");
    button->setBackgroundColor(ui::Color::clearColor());
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(accent);
    button->layer().setCornerRadius(2);
    button->setTitle(title);
    button->setTitleColor(accent);
    button->titleLabel()->setFont(ui::Font::systemFont(12));
    button->setHidden(true);
    button->addTarget(
        this,
        [this, operation](ui::Control&) {
            if (auto delegate = delegate_.lock()) (delegate.get()->*operation)();
        },
        ui::ControlEvent::TouchUpInside);
    return button;
}

std::string QMMediaPlayerMessageLayerView::errorInfoByErrorCode(long identifier) {
    return entryFor(identifier).message;
}

std::string QMMediaPlayerMessageLayerView::errorCodeMessageByErrorCode(long identifier) {
    return entryFor(identifier).codeLine;
}

QMMediaPlayerMessageLayerView::Style QMMediaPlayerMessageLayerView::styleByErrorCode(long identifier) {
    return entryFor(identifier).style;
}

void QMMediaPlayerMessageLayerView::showWithQMMediaPlayerErrorIdentifier(long identifier) {
    errorLabel_->setText(errorInfoByErrorCode(identifier));
    errorCodeLabel_->setText(errorCodeMessageByErrorCode(identifier));
    currentStyle_ = styleByErrorCode(identifier);
    relayout();
}

void QMMediaPlayerMessageLayerView::showWithIgnoreStyle() {
    errorLabel_->setText(kIgnoreMessage);
    currentStyle_ = kStyleIgnore;
    relayout();
}

void QMMediaPlayerMessageLayerView::relayout() {
    setNeedsUpdateConstraints();
    updateConstraintsIfNeeded();
    setNeedsLayout();
    layoutIfNeeded();
}

void QMMediaPlayerMessageLayerView::placeLine(const std::shared_ptr<ui::View>& line, double centreOffset) {
    auto self = shared_from_this();
    line->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.left().right().equalTo(self);
        make.height().equalTo(kLineHeight);
        make.centerY().equalTo(self).offset(centreOffset);
    });
}

void QMMediaPlayerMessageLayerView::placeButton(const std::shared_ptr<ui::Button>& button, double width,
                                                double centreOffsetX) {
    auto self = shared_from_this();
    button->remakeConstraints([&](ui::ConstraintMaker& make) {
        make.width().equalTo(width);
        make.height().equalTo(kButtonHeight);
        make.centerX().equalTo(self).offset(centreOffsetX);
        make.centerY().equalTo(self).offset(kButtonCentreBelow);
    });
    button->setHidden(false);
}

void QMMediaPlayerMessageLayerView::updateConstraints() {
    for (const auto& button : {retryButton_, ignoreButton_, feedBackButton_}) button->setHidden(true);
    errorCodeLabel_->setHidden(currentStyle_ == kStyleIgnore);
    switch (currentStyle_) {
        case kStyleMessageOnly:
            placeLine(errorLabel_, -20);
            placeLine(errorCodeLabel_, 0);
            break;
        case kStyleRetryFeedback:
            placeLine(errorLabel_, -40);
            placeLine(errorCodeLabel_, -20);
            placeButton(feedBackButton_, kNarrowButton, -kPairOffset);
            placeButton(retryButton_, kNarrowButton, kPairOffset);
            break;
        case kStyleRetry:
            placeLine(errorLabel_, -40);
            placeLine(errorCodeLabel_, -20);
            placeButton(retryButton_, kWideButton, 0);
            break;
        default:
            placeLine(errorLabel_, -20);
            placeButton(ignoreButton_, kWideButton, 0);
            break;
    }
}
