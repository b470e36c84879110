#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

class PXTextView;
class WNCommentModel;
class WNReplyViewController;
namespace ui {
class Button;
class Label;
}  // namespace ui

// Told how a post went; both optional.
class WNReplyViewControllerDelegate {
public:
    virtual ~WNReplyViewControllerDelegate() = default;
    // model is the local copy of the posted comment.
    virtual void replySendSuccess(WNReplyViewController& composer, const std::shared_ptr<WNCommentModel>& model) {}
    virtual void replySendFailed(WNReplyViewController& composer) {}
};

// The composer of a new comment on a subject (empty commentId) or of a reply
// to a comment, presented over the whole screen. It holds the text to 140
// UTF-16 units and keeps emoji out, posts through the comment service and
// tells its delegate. After a post it closes; when a post fails it stays
// open with the text, so nothing typed is lost.
class WNReplyViewController : public ui::ViewController, public ui::TextViewDelegate {
public:
    static constexpr const char* kEmptyTip = "评论不能为空";
    static constexpr const char* kNoTopicTip = "获取失败，无法进行评论";
    static constexpr const char* kLocalFrom = "澜途体育客户端";
    static constexpr int kAppType = 40;

    WNReplyViewController();
    ~WNReplyViewController() override;

    void setDelegate(std::weak_ptr<WNReplyViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }
    void setReportId(std::optional<std::string> id) { reportId_ = std::move(id); }
    void setCommentId(const std::string& id) { commentId_ = id; }
    void setTopicId(const std::string& id) { topicId_ = id; }
    const std::string& commentId() const { return commentId_; }
    const std::string& topicId() const { return topicId_; }
    const std::optional<std::string>& reportId() const { return reportId_; }

    // The "发布" button and the return key.
    void sendAction();
    // "取消" and an opened notification.
    void dismissReplyView();
    void sendComment(const std::string& text);

    const std::shared_ptr<PXTextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& sizeLabel() const { return sizeLabel_; }
    const std::shared_ptr<ui::Button>& sendBtn() const { return sendBtn_; }
    const std::shared_ptr<ui::Button>& cancelBtn() const { return cancelBtn_; }
    const std::shared_ptr<ui::View>& commentView() const { return commentView_; }
    double keyboardHeight() const { return keyboardHeight_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    bool textViewShouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;
    void textViewDidChangeSelection(ui::TextView& textView) override;

private:
    void buildViews();
    void observe();
    void stopObserving();
    void updateCounter();
    void keyboardWillChange(const foundation::Notification& note, bool showing);
    void refuseSend(const char* tip);
    void handleAnswer(const std::string& text, int status, const std::string& reply);
    std::shared_ptr<WNCommentModel> localCopy(const std::string& id, const std::string& text) const;

    std::weak_ptr<WNReplyViewControllerDelegate> delegate_;
    std::optional<std::string> reportId_;
    std::string commentId_;
    std::string topicId_;
    std::shared_ptr<PXTextView> textView_;
    std::shared_ptr<ui::Label> sizeLabel_;
    std::shared_ptr<ui::View> commentView_;
    std::shared_ptr<ui::View> btnView_;
    std::shared_ptr<ui::Label> commentTitle_;
    std::shared_ptr<ui::Button> cancelBtn_;
    std::shared_ptr<ui::Button> sendBtn_;
    std::shared_ptr<ui::View> separatorLine_;
    double keyboardHeight_ = 0;
};
