#pragma once
#include <memory>
#include <vector>

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/View.h"

class Match;
class WNChatContentView;
class WNChatMessage;
namespace ui {
class TableView;
}

class WNChatContentViewDelegate {
public:
    virtual ~WNChatContentViewDelegate() = default;
    virtual void contentViewWillBeginDragging(WNChatContentView& view) {}
};

// The chat pane's message list: the history it is given, then every line
// appended, newest at the bottom and kept in view unless the user is
// reading back. A busy room would grow the list without end, so it keeps
// the newest kMaxRows rows.
class WNChatContentView : public ui::View, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    using Messages = std::vector<std::shared_ptr<WNChatMessage>>;
    static constexpr const char* kCellIdentifier = "chat.message.identifier";
    static constexpr const char* kLandscapeCellIdentifier = "chat.message.landscape.identifier";
    static constexpr size_t kMaxRows = 300;
    // Seconds after a drag (or its glide) ends before new lines scroll again.
    static constexpr double kAutoScrollPause = 1.0;

    explicit WNChatContentView(const ui::Rect& frame = {});
    ~WNChatContentView() override;

    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    // Null empties the list until the next history.
    void setHistories(const Messages* histories);
    void appendChatMessage(const std::shared_ptr<WNChatMessage>& message);
    void scrollToBottom();
    void reloadData();
    void setIsLandscapeMode(bool landscape);
    bool isLandscapeMode() const { return isLandscapeMode_; }
    void resetAutoScrollSwitch() { allowedAutoScroll_ = true; }
    bool allowedAutoScroll() const { return allowedAutoScroll_; }
    // The rows; null before the first history.
    const std::unique_ptr<Messages>& messageList() const { return messageList_; }
    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    std::weak_ptr<WNChatContentViewDelegate> delegate;

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNChatContentView"; }

private:
    void scheduleAutoScrollReset();

    std::shared_ptr<Match> match_;
    size_t historyCount_ = 0;
    std::unique_ptr<Messages> messageList_;
    bool isLandscapeMode_ = false;
    bool allowedAutoScroll_ = true;
    std::shared_ptr<ui::TableView> tableView_;
};
