#include "Classes/Chat/WNChatContentView.h"

#include <algorithm>

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatLandscapeCell.h"
#include "Classes/Chat/WNChatMessageCell.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"

namespace {
const char* const kResetSelector = "resetAutoScrollSwitch";
}

WNChatContentView::WNChatContentView(const ui::Rect& frame)
    : ui::View(frame), tableView_(std::make_shared<ui::TableView>()) {
    tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    tableView_->setBackgroundColor(WNUtitiesMethod::colorWithHexColorString("#f0f0f5"));
    tableView_->registerClass<WNChatMessageCell>(kCellIdentifier);
    tableView_->registerClass<WNChatLandscapeCell>(kLandscapeCellIdentifier);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    addSubview(tableView_);
}

WNChatContentView::~WNChatContentView() { foundation::RunLoop::main().cancel({this, kResetSelector, std::nullopt}); }

void WNChatContentView::setHistories(const Messages* histories) {
    historyCount_ = histories ? histories->size() : 0;
    messageList_.reset();
    if (histories) {
        // Only the newest rows of a long history are kept.
        const size_t skip = histories->size() > kMaxRows ? histories->size() - kMaxRows : 0;
        messageList_ = std::make_unique<Messages>(histories->begin() + static_cast<long>(skip), histories->end());
        for (const auto& message : *messageList_) message->updateCellHeight();
    }
    tableView_->reloadData();
    scrollToBottom();
}

void WNChatContentView::appendChatMessage(const std::shared_ptr<WNChatMessage>& message) {
    message->updateCellHeight();
    if (messageList_) {
        messageList_->push_back(message);
        if (messageList_->size() > kMaxRows) messageList_->erase(messageList_->begin());
    }
    if (allowedAutoScroll_)
        scrollToBottom();
    else
        tableView_->reloadData();
}

void WNChatContentView::scrollToBottom() {
    if (!messageList_ || messageList_->empty()) return;
    const ui::IndexPath target = ui::IndexPath::forRow(static_cast<int>(messageList_->size()) - 1, 0);
    auto visible = tableView_->indexPathsForVisibleRows();
    if (!visible.empty() && *std::max_element(visible.begin(), visible.end()) == target) return;
    tableView_->reloadData();
    tableView_->scrollToRowAtIndexPath(target, ui::TableViewScrollPosition::Bottom, true);
}

void WNChatContentView::reloadData() { tableView_->reloadData(); }

void WNChatContentView::setIsLandscapeMode(bool landscape) {
    isLandscapeMode_ = landscape;
    tableView_->reloadData();
}

int WNChatContentView::numberOfRowsInSection(ui::TableView&, int) {
    return messageList_ ? static_cast<int>(messageList_->size()) : 0;
}

std::shared_ptr<ui::TableViewCell> WNChatContentView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                            const ui::IndexPath& indexPath) {
    const auto& message = messageList_->at(static_cast<size_t>(indexPath.row));
    auto cell = tableView.dequeueReusableCellWithIdentifier(
        isLandscapeMode_ ? kLandscapeCellIdentifier : kCellIdentifier, indexPath);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(ui::Color::clearColor());
    if (auto landscape = std::dynamic_pointer_cast<WNChatLandscapeCell>(cell)) {
        landscape->setMatch(match_);
        landscape->setChatInfo(message);
    } else if (auto portrait = std::dynamic_pointer_cast<WNChatMessageCell>(cell)) {
        portrait->setMatch(match_);
        portrait->setChatInfo(message);
    }
    return cell;
}

std::optional<double> WNChatContentView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    const auto& message = messageList_->at(static_cast<size_t>(indexPath.row));
    return isLandscapeMode_ ? message->landCellHeight() : message->cellHeight();
}

void WNChatContentView::scrollViewWillBeginDragging(ui::ScrollView&) {
    allowedAutoScroll_ = false;
    foundation::RunLoop::main().cancel({this, kResetSelector, std::nullopt});
    if (auto owner = delegate.lock()) owner->contentViewWillBeginDragging(*this);
}

void WNChatContentView::scrollViewDidEndDragging(ui::ScrollView&, bool willDecelerate) {
    if (!willDecelerate) scheduleAutoScrollReset();
}

void WNChatContentView::scrollViewDidEndDecelerating(ui::ScrollView&) { scheduleAutoScrollReset(); }

void WNChatContentView::scheduleAutoScrollReset() {
    foundation::RunLoop::main().performAfter({this, kResetSelector, std::nullopt}, kAutoScrollPause,
                                             [this] { resetAutoScrollSwitch(); });
}

void WNChatContentView::layoutSubviews() {
    ui::View::layoutSubviews();
    tableView_->setFrame(bounds());
    if (historyCount_ > 0) scrollToBottom();
}
