#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Classes/Comment/WNCommentListCellDelegate.h"
#include "Classes/Comment/WNCommentViewDelegate.h"
#include "Classes/Comment/WNReplyViewController.h"
#include "Classes/Helpers/Refresh/WNRefreshTableViewDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/ViewController.h"

class WNCommentBackgroundView;
class WNCommentHeaderView;
class WNCommentModel;
class WNCommentTopic;
class WNRefreshScrollView;
class WNRefreshTableView;
namespace ui {
class View;
}

// The comments of one subject (a news item, a topic, an album, a match),
// embedded by its page as a child controller. The page sets it up in this
// order: the constructor, refreshType/showType where wanted, sourceId,
// programmId, sourceTitle, delegate, showTipView; then adds it as a child,
// which loads the subject's topic and its first page of comments.
//
// It pages comments by 20, sends likes (one per comment and user), and
// opens the composer for a new comment or a reply once the user is signed
// in to the comment service with a bound phone. Every answer of the service
// arrives on the main loop; answers for a subject the list has left since
// are dropped.
class WNCommentViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public WNRefreshTableViewDelegate,
                                public WNCommentListCellDelegate,
                                public WNReplyViewControllerDelegate {
public:
    static constexpr const char* kPageSize = "20";
    static constexpr const char* kOrderBy = "time_desc";
    static constexpr const char* kStyle = "indent";
    static constexpr const char* kSubSize = "100";
    // A page this long may have a next one.
    static constexpr size_t kFullPage = 20;
    static constexpr const char* kTopicFailureTip = "评论接口失败，请稍后再试";
    static constexpr const char* kPostedTip = "评论成功";
    static constexpr const char* kPostFailedTip = "评论失败，请检查网络状态";
    static constexpr const char* kLoginMessage = "只要登录就可以发表评论啦！";
    static constexpr const char* kLoginNow = "立即登录";
    static constexpr const char* kLoginLater = "下次再说";
    // Likes remembered per list, so a reloaded page keeps them.
    static constexpr size_t kMaxRememberedLikes = 1000;

    using Block = std::function<void()>;
    // Presents the login sheet from the list; loggedIn runs with "1" after a
    // successful login.
    using LoginPresenter =
        std::function<void(ui::ViewController& from, std::function<void(const std::string& result)> loggedIn)>;

    WNCommentViewController(double contentWidth, bool showHeader);
    ~WNCommentViewController() override;

    // The comment service failed: its tip on the view's superview, or the
    // network tip while the network is down.
    static void showTopicFailureTipIn(const std::shared_ptr<ui::View>& view);
    // The application's login sheet, set once by the account pages.
    static void setLoginPresenter(LoginPresenter presenter);

    void setRefreshType(long type) { refreshType_ = type; }
    void setShowType(long type) { showType_ = type; }
    void setSourceId(const std::string& sourceId) { sourceId_ = sourceId; }
    void setProgrammId(const std::string& programmId) { programmId_ = programmId; }
    void setSourceTitle(const std::string& sourceTitle) { sourceTitle_ = sourceTitle; }
    void setDelegate(std::weak_ptr<WNCommentViewDelegate> delegate) { delegate_ = std::move(delegate); }
    void setShowTipView(std::weak_ptr<ui::View> view) { showTipView_ = std::move(view); }

    // Forgets the current subject's comments and loads again.
    void refreshComment();
    // Starts a new comment on the subject (the entry bar's tap).
    void commendTopic();
    // Load-more asked for by the embedding page's own footer; done runs when
    // the load is over.
    void startFootRefreshToDoWithBlock(std::function<void()> done);
    // Load-more asked for by a detail page whose own scroll view carries
    // the footer: the list's next page (none without a list), then the
    // footer ends and the scroll view's inset eases back.
    static void loadMoreBelow(const std::shared_ptr<WNCommentViewController>& list,
                              const std::shared_ptr<WNRefreshScrollView>& scroll);
    static constexpr double kFooterInsetResetDuration = 0.25;
    // The header's top line, which a page hides where it draws its own.
    std::shared_ptr<ui::View> topLine() const;

    double height() const { return height_; }
    long commentCount() const { return commentCount_; }
    double width() const { return width_; }
    bool showHeader() const { return showHeader_; }
    long refreshType() const { return refreshType_; }
    long showType() const { return showType_; }
    const std::string& sourceId() const { return sourceId_; }
    const std::string& programmId() const { return programmId_; }
    const std::string& sourceTitle() const { return sourceTitle_; }
    const std::shared_ptr<WNRefreshTableView>& commentView();
    const std::vector<std::shared_ptr<WNCommentModel>>& commentList() const { return commentList_; }
    const std::shared_ptr<WNCommentTopic>& topicInfo() const { return topicInfo_; }
    bool shouldLoadMore() const { return shouldLoadMore_; }
    bool isRequesting() const { return isRequesting_; }
    long pageIndex() const { return pageIndex_; }
    const std::shared_ptr<WNCommentHeaderView>& headerView() const { return headerView_; }
    const std::shared_ptr<WNCommentBackgroundView>& backgroundView();

    void viewDidLoad() override;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void startHeadRefreshToDo(ui::ScrollView& sender) override;
    void startFootRefreshToDo(ui::ScrollView& sender) override;

    void replyComment(const std::string& commentId, const std::shared_ptr<WNCommentModel>& original) override;
    void likeComment(const std::string& commentId, bool isLike) override;
    void updateCells(const std::string& commentId, bool showMore) override;
    void commentListCellShowTip(const std::string& tip) override;

    void replySendSuccess(WNReplyViewController& composer, const std::shared_ptr<WNCommentModel>& model) override;
    void replySendFailed(WNReplyViewController& composer) override;

private:
    using Model = std::shared_ptr<WNCommentModel>;

    // ---- loading (WNCommentViewController.cpp)
    void loadTopic(Model model, bool withComments, Block completion);
    void loadFirstPage(Model model, Block completion);
    void loadNextPage(Model model, Block completion);
    void acceptFirstPage(const std::string& reply, Model model, Block completion);
    void acceptNextPage(const std::string& reply, Block completion);
    std::vector<Model> modelsOf(const std::string& reply, bool& isArray, size_t& count, long* total) const;
    void setTopicInfo(std::shared_ptr<WNCommentTopic> topic);
    void reloadTable();
    void writeCount();
    void endRefreshAndHideSpentFooter(bool header);
    bool hasTopic() const;

    // ---- user actions (WNCommentViewControllerActions.cpp)
    void startComment();
    void checkUser();
    void openComposer();
    void showLoginAlert();
    void openBindPhonePage();
    void showTopicFailureTip();
    std::shared_ptr<ui::View> tipBase();
    // The current user's like of a comment, as remembered in likes_.
    static std::string likeKey(const std::string& commentId);

    double width_;
    bool showHeader_;
    double height_;
    double backgroundViewHeight_ = 0;
    long replyIndex_ = 0;
    bool shouldLoadMore_ = false;
    bool isRequesting_ = false;
    long refreshType_ = 0;
    long showType_ = 0;
    long pageIndex_ = 0;
    long commentCount_ = 0;
    // Bumped by refreshComment: answers of an earlier generation belong to a
    // subject the list has left.
    uint64_t generation_ = 0;
    std::string sourceId_;
    std::string programmId_;
    std::string sourceTitle_;
    std::string comment_id_;
    std::weak_ptr<WNCommentViewDelegate> delegate_;
    std::weak_ptr<ui::View> showTipView_;
    std::shared_ptr<WNCommentTopic> topicInfo_;
    std::vector<Model> commentList_;
    std::shared_ptr<WNRefreshTableView> commentView_;
    std::shared_ptr<WNCommentBackgroundView> backgroundView_;
    std::shared_ptr<WNCommentHeaderView> headerView_;
    std::map<std::string, bool> dataDict_;
    // "userId/commentId" of the likes sent from this list.
    std::set<std::string> likes_;
};
