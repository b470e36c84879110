#include "Classes/Comment/WNReplyViewController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentMeasures.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentText.h"
#include "Classes/Helpers/Extensions/NSStringRemoveEmoji.h"
#include "Classes/Helpers/Paste/PXTextView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "NetworkService/API/WNCommentAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/RunLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

using commentmeasures::H;
using commentmeasures::W;

namespace {

// Characters trimmed from both ends of the text as it changes.
constexpr const char* kEdgeCharacters = "¥%+%&+";
constexpr const char* kEmojiLanguage = "emoji";

std::string withoutLineFeeds(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

std::string composerCounterText(const std::string& text) {
    const size_t used = WNCommentText::utf16Length(text);
    const size_t left = used >= WNCommentText::kMaxUnits ? 0 : WNCommentText::kMaxUnits - used;
    return "还可以输入" + std::to_string(left) + "个字";
}

std::shared_ptr<ui::Button> composerTitleButton(const std::string& title, const char* color) {
    auto button = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    button->setTitle(title);
    button->setTitleColor(ui::Color::hex(color));
    button->titleLabel()->setFont(ui::Font::systemFont(18));
    button->setBackgroundColor(ui::Color::clearColor());
    return button;
}

}  // namespace

WNReplyViewController::WNReplyViewController() = default;

WNReplyViewController::~WNReplyViewController() { stopObserving(); }

void WNReplyViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    buildViews();
    observe();
}

void WNReplyViewController::buildViews() {
    view()->setBackgroundColor(ui::Color::blackColor().withAlpha(0.75));

    commentView_ = std::make_shared<ui::View>();
    commentView_->setBackgroundColor(ui::Color::whiteColor());
    commentView_->layer().setCornerRadius(W(4));
    commentView_->layer().setMasksToBounds(true);
    view()->addSubview(commentView_);

    btnView_ = std::make_shared<ui::View>();
    btnView_->setBackgroundColor(ui::Color::hex("#f8f8f8"));
    commentView_->addSubview(btnView_);
    separatorLine_ = std::make_shared<ui::View>();
    separatorLine_->setBackgroundColor(ui::Color::hex("#e7e7e7"));
    btnView_->addSubview(separatorLine_);

    cancelBtn_ = composerTitleButton("取消", "#999999");
    cancelBtn_->addTarget(
        this, [this](ui::Control&) { dismissReplyView(); }, ui::ControlEvent::TouchUpInside);
    btnView_->addSubview(cancelBtn_);
    sendBtn_ = composerTitleButton("发布", "#00cfd1");
    sendBtn_->setTitleColor(ui::Color::hex("#00c4c6"), ui::ControlState::Highlighted);
    sendBtn_->addTarget(
        this, [this](ui::Control&) { sendAction(); }, ui::ControlEvent::TouchUpInside);
    btnView_->addSubview(sendBtn_);

    commentTitle_ = std::make_shared<ui::Label>();
    commentTitle_->setText("发评论");
    commentTitle_->setTextColor(ui::Color::hex("#333333"));
    commentTitle_->setFont(ui::Font::systemFont(19));
    commentTitle_->setTextAlignment(ui::TextAlignment::Center);
    btnView_->addSubview(commentTitle_);

    textView_ = std::make_shared<PXTextView>();
    textView_->setBackgroundColor(ui::Color::whiteColor());
    // Typed text: 15 points with H x 10 / 768 between lines.
    textView_->setFont(ui::Font::systemFont(15));
    textView_->setLineSpacing(H(10));
    textView_->setTextColor(ui::Color::hex("#333333"));
    textView_->setTextContainerInset({});
    textView_->setEditable(true);
    textView_->setKeyboardType(ui::KeyboardType::Default);
    textView_->setReturnKeyType(ui::ReturnKeyType::Send);
    textView_->setEnablesReturnKeyAutomatically(true);
    textView_->setDelegate(this);
    commentView_->addSubview(textView_);

    sizeLabel_ = std::make_shared<ui::Label>();
    sizeLabel_->setTextColor(ui::Color::hex("#e7e7e7"));
    sizeLabel_->setTextAlignment(ui::TextAlignment::Right);
    sizeLabel_->setFont(ui::Font::systemFont(18));
    sizeLabel_->setText(composerCounterText(""));
    commentView_->addSubview(sizeLabel_);
}

void WNReplyViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const ui::Size screen = view()->bounds().size;
    const double cardWidth = W(640), cardHeight = H(351);
    const double cardY = keyboardHeight_ == 0 ? (screen.height - cardHeight) / 2 : H(20);
    commentView_->setFrame({(screen.width - cardWidth) / 2, cardY, cardWidth, cardHeight});

    const double barHeight = H(45);
    btnView_->setFrame({0, 0, cardWidth, barHeight});
    separatorLine_->setFrame({0, barHeight - H(0.5), cardWidth, H(0.5)});
    const double buttonWidth = W(55), buttonHeight = H(42), buttonY = (barHeight - buttonHeight) / 2;
    cancelBtn_->setFrame({W(15), buttonY, buttonWidth, buttonHeight});
    sendBtn_->setFrame({cardWidth - W(15) - buttonWidth, buttonY, buttonWidth, buttonHeight});
    commentTitle_->setFrame({(cardWidth - W(100)) / 2, 0, W(100), barHeight});

    const double counterHeight = commentmeasures::lineHeight(18);
    const double counterY = cardHeight - H(15) - counterHeight;
    const double textRight = cardWidth - W(23);
    sizeLabel_->setFrame({W(10), counterY, textRight - W(10), counterHeight});
    const double textTop = barHeight + H(22);
    textView_->setFrame({W(23), textTop, textRight - W(23), counterY - W(10) - textTop});
}

void WNReplyViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    textView_->becomeFirstResponder();
}

void WNReplyViewController::observe() {
    stopObserving();
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(this, ui::kUITextViewTextDidChangeNotification, nullptr,
                       [this](const foundation::Notification&) { updateCounter(); });
    center.addObserver(this, kAPPDidReceiveNotification, nullptr,
                       [this](const foundation::Notification&) { dismissReplyView(); });
    center.addObserver(this, ui::kUIKeyboardWillShowNotification, nullptr,
                       [this](const foundation::Notification& note) { keyboardWillChange(note, true); });
    center.addObserver(this, ui::kUIKeyboardWillHideNotification, nullptr,
                       [this](const foundation::Notification& note) { keyboardWillChange(note, false); });
}

void WNReplyViewController::stopObserving() { foundation::NotificationCenter::defaultCenter().removeObserver(this); }

void WNReplyViewController::updateCounter() { sizeLabel_->setText(composerCounterText(textView_->text())); }

void WNReplyViewController::keyboardWillChange(const foundation::Notification& note, bool showing) {
    double duration = ui::Keyboard::kSlideDuration;
    if (auto given = note.info<double>(ui::kUIKeyboardAnimationDurationUserInfoKey)) duration = *given;
    if (showing) {
        auto frame = note.info<ui::Rect>(ui::kUIKeyboardFrameEndUserInfoKey);
        keyboardHeight_ = frame ? frame->size.height : 0;
        if (keyboardHeight_ == 0) return;
    } else {
        keyboardHeight_ = 0;
    }
    view()->setNeedsLayout();
    ui::View::animate(duration, 0, 0, [this] { view()->layoutIfNeeded(); });
}

void WNReplyViewController::dismissReplyView() {
    view()->endEditing(true);
    dismissViewController(true);
}

void WNReplyViewController::sendAction() {
    if (!sendBtn_->isSelected()) sendComment(textView_->text());
    sendBtn_->setSelected(true);
}

void WNReplyViewController::refuseSend(const char* tip) {
    // sendAction marks the button after this returns; the reset runs later.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    foundation::dispatchMain([weak, this] {
        if (weak.lock()) sendBtn_->setSelected(false);
    });
    TipTool::showTipText(tip, textView_);
}

void WNReplyViewController::sendComment(const std::string& text) {
    if (WNCommentText::trimmingWhitespace(text).empty()) return refuseSend(kEmptyTip);
    if (topicId_.empty()) return refuseSend(kNoTopicTip);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    WNCommentAPI::submitComment(topicId_, text, commentId_, std::nullopt, kAppType, std::nullopt, std::nullopt,
                                [weak, this, text](int status, const std::string& reply) {
                                    if (auto self = weak.lock()) handleAnswer(text, status, reply);
                                });
}

void WNReplyViewController::handleAnswer(const std::string& text, int status, const std::string& reply) {
    auto delegate = delegate_.lock();
    std::string id;
    if (status != 0 || reply.empty()) {
        WN_LOG_ERROR_TEXT("评论失败 error.code:" + std::to_string(status) +
                          ", error.userInfo:" + withoutLineFeeds(reply));
    } else {
        auto json = nlohmann::json::parse(reply, nullptr, false);
        auto value = json.is_object() ? json.find("id") : json.end();
        if (json.is_object() && value != json.end()) {
            if (value->is_number_integer())
                id = value->dump();
            else if (value->is_string())
                id = value->get<std::string>();
        }
        if (foundation::leadingIntegerFromText<int64_t>(id).value_or(0) < 1) {
            WN_LOG_ERROR_TEXT("评论发送失败 topicId:" + topicId_ + ", comment:" + text + ", replyCommentID:" +
                              commentId_ + ", statusCode:0, responseStr:" + withoutLineFeeds(reply));
            id.clear();
        }
    }
    if (id.empty()) {
        // The composer stays with the text and its target, so the user can
        // send again or cancel; nothing typed is lost.
        sendBtn_->setSelected(false);
        if (delegate) delegate->replySendFailed(*this);
        return;
    }
    auto model = localCopy(id, text);
    if (delegate) delegate->replySendSuccess(*this, model);
    if (reportId_) WNAnalyticsService::appPostComments(*reportId_);
    commentId_.clear();
    topicId_.clear();
    dismissReplyView();
}

std::shared_ptr<WNCommentModel> WNReplyViewController::localCopy(const std::string& id, const std::string& text) const {
    WNCommentModel::Comment comment;
    comment.comment_id = id;
    comment.content = text;
    char now[32];
    snprintf(now, sizeof now, "%.0f000", foundation::Date::now().secondsSince1970);
    comment.create_time = WNCommentModel::commentCreateTime(now).value_or("");
    comment.from = kLocalFrom;
    if (const auto& user = UserManager::sharedInstance().userInfo()) {
        std::string nickname = user->text("nickName").value_or("");
        if (NSStringRemoveEmoji::isIncludingEmoji(nickname))
            nickname = NSStringRemoveEmoji::stringByRemovingEmoji(nickname);
        comment.nickname = nickname;
        comment.avatarImg_url = user->text("avatar").value_or("");
        comment.isv_refer_id = user->userId().value_or("");
    }
    comment.reply_id = commentId_;
    comment.support_count = "0";
    return std::make_shared<WNCommentModel>(std::move(comment));
}

bool WNReplyViewController::textViewShouldChangeText(ui::TextView& textView, ui::TextRange range,
                                                     const std::string& replacement) {
    bool allowed = true;
    if (!textView.markedTextRange()) {
        if (replacement == "\n") {
            sendAction();
            return false;
        }
        const std::string& text = textView.text();
        const size_t length = WNCommentText::utf16Length(text);
        const size_t start = WNCommentText::utf16Offset(text, range.location);
        const size_t replaced = WNCommentText::utf16Offset(text, range.end()) - start;
        // Whatever would take the text past the limit is refused whole, so
        // nothing typed is cut off later without the user seeing it.
        allowed = length - replaced + WNCommentText::utf16Length(replacement) <= WNCommentText::kMaxUnits ||
                  replacement.empty();
    }
    const std::string& language = ui::Keyboard::shared().primaryLanguage();
    if (language.empty() || language == kEmojiLanguage) return false;
    return allowed;
}

void WNReplyViewController::textViewDidChangeSelection(ui::TextView& textView) {
    if (textView.markedTextRange()) return;
    if (WNCommentText::utf16Length(textView.text()) > WNCommentText::kMaxUnits)
        textView.setText(WNCommentText::prefixFitting(textView.text(), WNCommentText::kMaxUnits));
}

void WNReplyViewController::textViewDidChange(ui::TextView& textView) {
    if (NSStringRemoveEmoji::isIncludingEmoji(textView.text()))
        textView.setText(NSStringRemoveEmoji::stringByRemovingEmoji(textView.text()));
    auto trimmed = WNCommentText::trimmingCharacters(textView.text(), kEdgeCharacters);
    if (trimmed != textView.text()) textView.setText(trimmed);
}
