#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"

#include <algorithm>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerCell.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerHeadView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPickerLook.h"

namespace {

// The table keeps this far inside the picker on every side.
constexpr double kTableInset = 10;

const QMMediaEpisodePickerView::Requests kNoRequests;

}  // namespace

QMMediaEpisodePickerView::QMMediaEpisodePickerView(const ui::Rect& frame)
    : ui::View(frame), tableView_(QMMediaMakePickerTable(*this, *this, true)) {
    tableView_->registerCellFactory(kCellIdentifier, [this](const std::string& identifier) {
        return std::make_shared<QMMediaEpisodePickerCell>(appearenceStyle_, identifier);
    });
    addSubview(tableView_);
    sortMap_ = {{"昨天", 10000}, {"今天", 10001}, {"明天", 10002}};
}

void QMMediaEpisodePickerView::setEpisodeItems(EpisodeItems items) {
    tableView_->setFrame(bounds().insetBy(kTableInset, kTableInset));
    if (auto* list = std::get_if<Requests>(&items); list && !list->empty()) {
        episodeItems_ = std::move(items);
    } else if (auto* byDay = std::get_if<RequestsByDay>(&items); byDay && !byDay->empty()) {
        keysArray_.clear();
        for (const auto& [key, requests] : *byDay) keysArray_.push_back(key);
        auto order = [this](const std::string& key) {
            auto found = sortMap_.find(key);
            return found == sortMap_.end() ? 0 : found->second;
        };
        std::stable_sort(keysArray_.begin(), keysArray_.end(),
                         [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
        episodeItems_ = std::move(items);
    }
    tableView_->reloadData();
    if (auto playing = indexPathOfPlayingRequest())
        tableView_->scrollToRowAtIndexPath(*playing, ui::TableViewScrollPosition::Middle, false);
}

std::optional<ui::IndexPath> QMMediaEpisodePickerView::indexPathOfPlayingRequest() const {
    std::optional<ui::IndexPath> found;
    const int sections = std::holds_alternative<RequestsByDay>(episodeItems_) ? int(keysArray_.size()) : 1;
    // A later day's match wins over an earlier one.
    for (int section = 0; section < sections; ++section) {
        const Requests& requests = requestsOfSection(section);
        auto match = std::find_if(requests.begin(), requests.end(),
                                  [this](const auto& request) { return request && request->identifier == streamID_; });
        if (match != requests.end()) found = ui::IndexPath::forRow(int(match - requests.begin()), section);
    }
    return found;
}

const QMMediaEpisodePickerView::Requests& QMMediaEpisodePickerView::requestsOfSection(int section) const {
    if (auto* list = std::get_if<Requests>(&episodeItems_)) return section == 0 ? *list : kNoRequests;
    if (auto* byDay = std::get_if<RequestsByDay>(&episodeItems_)) {
        if (section < 0 || size_t(section) >= keysArray_.size()) return kNoRequests;
        auto found = byDay->find(keysArray_[section]);
        return found == byDay->end() ? kNoRequests : found->second;
    }
    return kNoRequests;
}

int QMMediaEpisodePickerView::numberOfSectionsInTableView(ui::TableView&) {
    if (std::holds_alternative<Requests>(episodeItems_)) return 1;
    if (std::holds_alternative<RequestsByDay>(episodeItems_)) return int(keysArray_.size());
    return 0;
}

int QMMediaEpisodePickerView::numberOfRowsInSection(ui::TableView&, int section) {
    return int(requestsOfSection(section).size());
}

std::shared_ptr<ui::TableViewCell> QMMediaEpisodePickerView::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                   const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<QMMediaEpisodePickerCell>(
        tableView.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath));
    cell->setAppearenceStyle(appearenceStyle_);
    cell->setupWithItem(requestsOfSection(indexPath.section), streamID_, indexPath);
    return cell;
}

std::optional<double> QMMediaEpisodePickerView::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return rowHeight();
}

std::optional<double> QMMediaEpisodePickerView::heightForHeaderInSection(ui::TableView&, int) {
    return std::holds_alternative<RequestsByDay>(episodeItems_) ? kHeaderHeight : 0;
}

std::shared_ptr<ui::View> QMMediaEpisodePickerView::viewForHeaderInSection(ui::TableView&, int section) {
    if (!std::holds_alternative<RequestsByDay>(episodeItems_) || section < 0 || size_t(section) >= keysArray_.size())
        return nullptr;
    auto header = std::make_shared<QMMediaEpisodePickerHeadView>(ui::Rect{0, 0, bounds().size.width, kHeaderHeight});
    header->updateDateLabelWith(keysArray_[section]);
    header->aboveSeperator()->setHidden(section != 0);
    return header;
}

void QMMediaEpisodePickerView::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    const Requests& requests = requestsOfSection(indexPath.section);
    if (indexPath.row < 0 || size_t(indexPath.row) >= requests.size() || !requests[indexPath.row]) return;
    auto request = requests[indexPath.row];
    if (!streamID_.empty() && streamID_ == request->identifier) return;
    streamID_ = request->identifier;
    tableView.reloadData();
    if (auto delegate = delegate_.lock()) delegate->episodePickerViewDidSelectWithPlayRequest(*this, request);
}

void QMMediaEpisodePickerView::scrollViewDidScroll(ui::ScrollView& scrollView) {
    if (!std::holds_alternative<RequestsByDay>(episodeItems_)) return;
    const double y = scrollView.contentOffset().y;
    if (y < 0) return;
    ui::EdgeInsets inset = scrollView.contentInset();
    inset.top = -std::min(y, kHeaderHeight);
    scrollView.setContentInset(inset);
}

void QMMediaEpisodePickerView::drawContent(ui::GraphicsContext& context) const {
    QMMediaDrawPatternBackground(context, kBackgroundImageName, bounds());
}
