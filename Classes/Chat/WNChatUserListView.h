#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"
#include "platform/ui/View.h"

class Match;
class UserInfo;
class WNChatExpandButton;
class WNChatUserListView;
namespace ui {
class Button;
class CollectionView;
class Label;
}  // namespace ui

class WNChatUserListViewDelegate {
public:
    virtual ~WNChatUserListViewDelegate() = default;
    virtual void userListViewDidSelectUser(WNChatUserListView& view, const std::shared_ptr<UserInfo>& user) {}
};

// The bar under the unfolded grid: the count and the fold-back button.
class WNChatUserFooter : public ui::View {
public:
    WNChatUserFooter();
    void setTitle(const std::string& title);
    const std::string& title() const { return title_; }
    const std::shared_ptr<ui::Button>& foldBackButton() const { return foldBackButton_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatUserFooter"; }

private:
    std::string title_;
    std::shared_ptr<ui::Button> foldBackButton_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::View> separatorView_;
};

// A strip of the room's users: their avatars next to a participant count
// ("%.f人参与", above ten thousand "%.1f万人参与"), unfolding over the pane
// into a grid of all users with nicknames. While unfolded the count stays
// as it was; updates that are not immediate rewrite it every 5 s, until
// 10 s after the last one.
class WNChatUserListView : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CHAT.USER.CELL";
    static constexpr double kRefreshInterval = 5;
    static constexpr double kRefreshLinger = 10;

    explicit WNChatUserListView(const ui::Rect& frame = {});
    ~WNChatUserListView() override;

    void updateUserList(std::vector<std::shared_ptr<UserInfo>> users, int64_t count, bool immediately);
    void clearUserList();
    void expandAllUsers();
    void foldBackUserList();
    void refreshUserInfo();
    void invalidateTimer();
    // The count text for a number of participants.
    static std::string countText(int64_t count);

    std::weak_ptr<ui::View> containerView;
    bool isFullScreen = false;
    bool isOrderDetailPage = false;
    std::shared_ptr<Match> match;
    std::weak_ptr<WNChatUserListViewDelegate> delegate;
    std::function<void()> foldBackBlock;

    bool isExpanded() const { return isExpanded_; }
    int64_t userCount() const { return userCount_; }
    const std::vector<std::shared_ptr<UserInfo>>& userList() const { return userList_; }
    const std::shared_ptr<WNChatExpandButton>& expandButton() const { return expandButton_; }
    const std::shared_ptr<WNChatUserFooter>& footerView() const { return footerView_; }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    bool isRefreshTimerRunning() const { return refreshTimer_ != 0; }

    int numberOfItemsInSection(ui::CollectionView& view, int section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& view,
                                                                   const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView& view, ui::CollectionViewLayout& layout,
                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& view, const ui::IndexPath& indexPath) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNChatUserListView"; }

private:
    void startRefreshTimer();
    void delayInvalidate();
    void postSeparatorHidden(bool hidden);

    bool isExpanded_ = false;
    int64_t userCount_ = 0;
    std::vector<std::shared_ptr<UserInfo>> userList_;
    std::shared_ptr<WNChatExpandButton> expandButton_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<WNChatUserFooter> footerView_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::View> separatorView_;
    foundation::RunLoop::TimerId refreshTimer_ = 0;
};
