// The comment list's user actions: starting a comment or a reply (login,
// phone binding, sign-in to the comment service, the composer), likes,
// expanding replies, and what follows a post.
#include <algorithm>

#include "Classes/AppState/WNAppState.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentViewController.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Mine/Controller/Login/WNLoginWebViewController.h"
#include "NetworkService/API/WNCommentAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

namespace {

WNCommentViewController::LoginPresenter& loginPresenter() {
    static WNCommentViewController::LoginPresenter presenter;
    return presenter;
}

bool commentNetworkReachable() {
    auto appState = WNAppState::shared();
    return !appState || appState->isNetworkReachable();
}

}  // namespace

void WNCommentViewController::setLoginPresenter(LoginPresenter presenter) { loginPresenter() = std::move(presenter); }

std::string WNCommentViewController::likeKey(const std::string& commentId) {
    const auto& user = UserManager::sharedInstance().userInfo();
    return (user ? user->userId().value_or("") : std::string()) + "/" + commentId;
}

std::shared_ptr<ui::View> WNCommentViewController::tipBase() {
    if (auto* superview = view()->superview()) return superview->shared_from_this();
    return view();
}

// ---- starting a comment or a reply

void WNCommentViewController::commendTopic() {
    comment_id_.clear();
    startComment();
}

void WNCommentViewController::replyComment(const std::string& commentId,
                                           const std::shared_ptr<WNCommentModel>& original) {
    auto found = std::find(commentList_.begin(), commentList_.end(), original);
    replyIndex_ = found == commentList_.end() ? -1 : static_cast<long>(found - commentList_.begin());
    comment_id_ = commentId;
    startComment();
}

void WNCommentViewController::startComment() {
    if (!hasTopic()) return showTopicFailureTip();
    checkUser();
}

void WNCommentViewController::checkUser() {
    const auto& user = UserManager::sharedInstance().userInfo();
    if (!user || !user->loginState()) return showLoginAlert();
    // Only a user whose phone is bound may write, whichever way the
    // service session came about.
    if (!user->boolValue("isIdentify")) return openBindPhonePage();
    if (WNReplyDataManager::instance().isLoginSSO()) return openComposer();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    WNReplyDataManager::instance().loginSSOWithUserID(user->userId().value_or(""), user->text("nickName").value_or(""),
                                                      user->text("avatar").value_or(""), "",
                                                      [weak, this](bool succeeded) {
                                                          if (!weak.lock()) return;
                                                          if (!succeeded) return showTopicFailureTip();
                                                          if (!sourceTitle_.empty() && !sourceId_.empty())
                                                              openComposer();
                                                      });
}

void WNCommentViewController::openComposer() {
    auto composer = std::make_shared<WNReplyViewController>();
    composer->setDelegate(std::shared_ptr<WNReplyViewControllerDelegate>(shared_from_this(), this));
    if (comment_id_.empty()) {
        // A new comment on the subject: its post is reported with the subject.
        composer->setReportId(programmId_);
        WNAnalyticsService::appPreparePostComments(programmId_);
    } else {
        composer->setReportId(std::nullopt);
        WNAnalyticsService::appPrepareReplyComments();
    }
    composer->setCommentId(comment_id_);
    composer->setTopicId(topicInfo_->topicId);
    composer->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    presentViewController(composer, true);
}

void WNCommentViewController::showLoginAlert() {
    auto alert = std::make_shared<ui::AlertController>("", kLoginMessage, ui::AlertControllerStyle::Alert);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    alert->addAction(std::make_shared<ui::AlertAction>(kLoginNow, ui::AlertActionStyle::Cancel, [weak, this](auto&) {
        if (!weak.lock()) return;
        WNAnalyticsService::appPrepareSignIn();
        if (!loginPresenter()) return;
        loginPresenter()(*this, [weak, this](const std::string& result) {
            if (weak.lock() && result == "1") checkUser();
        });
    }));
    alert->addAction(std::make_shared<ui::AlertAction>(kLoginLater, ui::AlertActionStyle::Default));
    presentViewController(alert, true);
}

void WNCommentViewController::openBindPhonePage() {
    // A playing video on the page stops first.
    foundation::NotificationCenter::defaultCenter().post(kMediaPlayerViewControllerAddtionView, this);
    auto page = std::make_shared<WNLoginWebViewController>();
    page->setMyTittle(WNLoginWebViewController::kBindPhoneTitle);
    page->setUrlString(WNLoginWebViewController::bindPhoneUrl());
    presentViewController(std::make_shared<ui::NavigationController>(page), true);
}

void WNCommentViewController::showTopicFailureTipIn(const std::shared_ptr<ui::View>& view) {
    if (commentNetworkReachable())
        TipTool::showTipText(kTopicFailureTip, view);
    else
        WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

void WNCommentViewController::showTopicFailureTip() { showTopicFailureTipIn(tipBase()); }

// ---- likes, replies shown, tips

void WNCommentViewController::likeComment(const std::string& commentId, bool isLike) {
    comment_id_ = commentId;
    if (!hasTopic()) return;
    // One like per comment and user, however often the cell asks.
    const std::string key = likeKey(commentId);
    if (isLike && likes_.count(key)) return;
    if (isLike && likes_.size() < kMaxRememberedLikes) likes_.insert(key);
    if (!isLike) likes_.erase(key);
    WNCommentAPI::commentAction(isLike ? 1 : 2, topicInfo_->topicId, commentId, [](int, const std::string&) {});
}

void WNCommentViewController::updateCells(const std::string& commentId, bool showMore) {
    dataDict_[commentId] = showMore;
    reloadTable();
}

void WNCommentViewController::commentListCellShowTip(const std::string& tip) {
    if (!tip.empty()) TipTool::showTipText(tip, tipBase());
}

// ---- after the composer

void WNCommentViewController::replySendSuccess(WNReplyViewController&, const std::shared_ptr<WNCommentModel>& model) {
    auto base = showTipView_.lock();
    TipTool::showTipText(kPostedTip, base ? base : std::static_pointer_cast<ui::View>(commentView()));
    const bool isReply = !model->comment().reply_id.empty();
    if (isReply) ++commentCount_;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loadTopic(nullptr, false, [weak, this, model, isReply] {
        if (!weak.lock()) return;
        if (isReply) {
            if (replyIndex_ >= 0 && replyIndex_ < static_cast<long>(commentList_.size()))
                commentList_[replyIndex_]->addReply(model);
            reloadTable();
            replyIndex_ = 0;
            return;
        }
        auto list = commentList_;
        list.insert(list.begin(), model);
        commentList_ = std::move(list);
        commentView()->reloadData();
        commentView()->setContentOffset({0, 0}, false);
        loadFirstPage(model, nullptr);
    });
}

void WNCommentViewController::replySendFailed(WNReplyViewController&) {
    TipTool::showTipText(kPostFailedTip, commentView());
}
