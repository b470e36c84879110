// The details tab's table: which sections show, their rows, section views
// and heights, and the folding of long record lists.
#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNFightRecordCell.h"
#include "Classes/Data/Record/WNFightRecordHeadView.h"
#include "Classes/Data/Record/WNFootballCensusHeaderView.h"
#include "Classes/Data/Record/WNFutureRecordCell.h"
#include "Classes/Data/Record/WNNearRecordCell.h"
#include "Classes/Data/Record/WNNearRecordView.h"
#include "Classes/Data/Record/WNStatisticFooterView.h"
#include "Classes/Data/Record/WNStatisticTableViewCell.h"
#include "Classes/Helpers/Refresh/WNRefreshTableView.h"
#include "Classes/Live/WNActionCell.h"
#include "Classes/Live/WNLiveActionHeaderFooterView.h"
#include "Classes/Live/WNLiveActionViewController.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Screen.h"

namespace {

constexpr const char* kActionCellIdentifier = "WNActionCellIdentifier";
constexpr const char* kStatisticCellIdentifier = "WNStatisticTableViewCellIdentifier";
constexpr const char* kFightCellIdentifier = "WNFightRecordCellIdentifier";
constexpr const char* kNearCellIdentifier = "WNNearRecordCellIdentifierIdentifier";
constexpr const char* kFutureCellIdentifier = "WNFutureRecordCellIdentifierIdentifier";
constexpr const char* kStatisticTitle = "统计";
constexpr int kStatisticRows = 12;
// Height of a section without anything to show.
constexpr double kNoHeight = 0.001;

// Design heights (on a 768-high screen) of rows and section views.
constexpr double kEventRowHeight = 55;
constexpr double kStatisticRowHeight = 45;
constexpr double kRecordRowHeight = 41;
constexpr double kStatisticHeaderHeight = 51;
constexpr double kMeetingsHeaderHeight = 201.5;
constexpr double kEmptyMeetingsHeaderHeight = 31;
constexpr double kRecordFooterHeight = 51;
constexpr double kRecordHeaderHeights[] = {164.5, 124, 140.5, 100};  // left recent … right upcoming

double scaled(double designHeight) { return ui::hScale(designHeight); }

template <typename Cell>
std::shared_ptr<Cell> dequeue(ui::TableView& table, const char* identifier, ui::TableViewCellStyle style) {
    auto cell = std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier));
    return cell ? cell : ui::make<Cell>(style, identifier);
}

// Row i of entry 0 or 1 of a recent or upcoming list.
const nlohmann::json* entryMatches(const nlohmann::json& entries, size_t entry) {
    const nlohmann::json& value = entries[entry];
    if (!value.is_object()) return nullptr;
    auto found = value.find("matches");
    return found != value.end() && found->is_array() ? &*found : nullptr;
}

nlohmann::json rowAt(const nlohmann::json* rows, int row) {
    return rows && rows->is_array() && static_cast<size_t>(row) < rows->size() ? (*rows)[row] : nlohmann::json();
}

}  // namespace

std::shared_ptr<Team> WNLiveActionViewController::leftTeam() const {
    auto teams = match_ ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    return teams.empty() ? nullptr : teams.front();
}

std::shared_ptr<Team> WNLiveActionViewController::rightTeam() const {
    auto teams = match_ ? match_->matchTeams() : std::vector<std::shared_ptr<Team>>{};
    return teams.empty() ? nullptr : teams.back();
}

bool WNLiveActionViewController::hasRecordPair(const std::shared_ptr<nlohmann::json>& entries) {
    return entries && entries->is_array() && entries->size() == 2;
}

const nlohmann::json* WNLiveActionViewController::recordRows(int section) const {
    switch (section) {
        case kMeetings: return fightRecordCellData_ && fightRecordHeaderData_ ? fightRecordCellData_.get() : nullptr;
        case kLeftRecent:
        case kRightRecent:
            if (!hasRecordPair(nearRecordData_)) return nullptr;
            return entryMatches(*nearRecordData_, section == kLeftRecent ? 0 : 1);
        case kLeftUpcoming:
        case kRightUpcoming:
            if (!hasRecordPair(futureRecordData_)) return nullptr;
            return entryMatches(*futureRecordData_, section == kLeftUpcoming ? 0 : 1);
        default: return nullptr;
    }
}

int WNLiveActionViewController::recordRowCount(int section) const {
    const nlohmann::json* rows = recordRows(section);
    size_t count = rows && rows->is_array() ? rows->size() : 0;
    bool open = moreButtonStateArray_[section - kMeetings];
    if (count >= kFoldingLength && !open) count = kFoldedRows;
    return static_cast<int>(count);
}

bool WNLiveActionViewController::hasRecordFooter(int section) const {
    if (section == kMeetings && !fightRecordHeaderData_) return false;
    const nlohmann::json* rows = section == kMeetings ? fightRecordCellData_.get() : recordRows(section);
    return rows && rows->is_array() && rows->size() >= kFoldingLength;
}

bool WNLiveActionViewController::hasEventsFooter() const {
    return isFootBall_ && match_ && match_->liveStatus() == Match::kEnded && isVsMatch();
}

const std::shared_ptr<WNLiveActionHeaderFooterView>& WNLiveActionViewController::footerView() {
    if (!footerView_) {
        footerView_ = ui::make<WNLiveActionHeaderFooterView>(WNLiveActionHeaderFooterView::kEndMarker);
        footerView_->setFrame({0, 0, view()->bounds().width(), WNLiveActionHeaderFooterView::heightForHeaderFooter()});
    }
    return footerView_;
}

int WNLiveActionViewController::numberOfSectionsInTableView(ui::TableView&) {
    return isFootBall_ ? kFootballSectionCount : 1;
}

int WNLiveActionViewController::numberOfRowsInSection(ui::TableView&, int section) {
    switch (section) {
        case kEvents: return actionDataArray_ ? static_cast<int>(actionDataArray_->size()) : 0;
        case kStatistics: return statisticArray_.empty() ? 0 : kStatisticRows;
        default: return recordRowCount(section);
    }
}

std::shared_ptr<ui::TableViewCell> WNLiveActionViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& path) {
    switch (path.section) {
        case kEvents: {
            auto cell = dequeue<WNActionCell>(table, kActionCellIdentifier, ui::TableViewCellStyle::Subtitle);
            const Action& action = (*actionDataArray_)[path.row];
            cell->refreshCellWithAction(action, action.teamId.has_value() && action.teamId == leftTeamId_);
            cell->updateConstraints();
            return cell;
        }
        case kStatistics: {
            auto cell =
                dequeue<WNStatisticTableViewCell>(table, kStatisticCellIdentifier, ui::TableViewCellStyle::Default);
            cell->setLeftTeam(leftTeam());
            cell->setRightTeam(rightTeam());
            cell->setRow(path.row);
            cell->setStatisticArray(statisticArray_);
            return cell;
        }
        case kMeetings: {
            auto cell = dequeue<WNFightRecordCell>(table, kFightCellIdentifier, ui::TableViewCellStyle::Default);
            cell->setLeftTeam(leftTeam());
            cell->setRightTeam(rightTeam());
            cell->setRecordData(rowAt(recordRows(path.section), path.row));
            return cell;
        }
        case kLeftRecent:
        case kRightRecent: {
            auto cell = dequeue<WNNearRecordCell>(table, kNearCellIdentifier, ui::TableViewCellStyle::Default);
            cell->setTeam(path.section == kLeftRecent ? leftTeam() : rightTeam());
            cell->setRecordData(rowAt(recordRows(path.section), path.row));
            return cell;
        }
        default: {
            auto cell = dequeue<WNFutureRecordCell>(table, kFutureCellIdentifier, ui::TableViewCellStyle::Default);
            cell->setRecordData(rowAt(recordRows(path.section), path.row));
            return cell;
        }
    }
}

std::optional<double> WNLiveActionViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& path) {
    switch (path.section) {
        case kEvents: return scaled(kEventRowHeight);
        case kStatistics: return scaled(kStatisticRowHeight);
        default: return scaled(kRecordRowHeight);
    }
}

std::shared_ptr<ui::View> WNLiveActionViewController::viewForHeaderInSection(ui::TableView&, int section) {
    if (section == kStatistics) {
        if (statisticArray_.empty()) return nullptr;
        auto header = ui::make<WNFootballCensusHeaderView>();
        header->setContentString(kStatisticTitle);
        header->showLine();
        return header;
    }
    if (section >= kMeetings) return recordHeaderView(section);
    return nullptr;
}

std::shared_ptr<ui::View> WNLiveActionViewController::recordHeaderView(int section) {
    switch (section) {
        case kMeetings: {
            if (!nearRecordData_ && !futureRecordData_) return nullptr;
            auto header = ui::make<WNFightRecordHeadView>();
            header->setHomeTeam(leftTeam());
            header->setAwayTeam(rightTeam());
            header->setRecordData(fightRecordHeaderData_ ? *fightRecordHeaderData_ : nlohmann::json());
            header->setIsEmpty(!(fightRecordHeaderData_ && fightRecordCellData_));
            return header;
        }
        case kLeftRecent:
        case kRightRecent: {
            if (!hasRecordPair(nearRecordData_)) return nullptr;
            std::shared_ptr<WNNearRecordView> header;
            if (section == kLeftRecent)
                header = ui::make<WNNearRecordFirstView>();
            else
                header = ui::make<WNNearRecordSecondView>();
            header->setRecordData((*nearRecordData_)[section == kLeftRecent ? 0 : 1]);
            header->setTeam(section == kLeftRecent ? leftTeam() : rightTeam());
            return header;
        }
        default: {
            if (!hasRecordPair(futureRecordData_)) return nullptr;
            std::shared_ptr<WNRecordBlockView> header;
            if (section == kLeftUpcoming)
                header = ui::make<WNFutureRecordFirstView>();
            else
                header = ui::make<WNFutureRecordSecondView>();
            header->setTeam(section == kLeftUpcoming ? leftTeam() : rightTeam());
            return header;
        }
    }
}

std::optional<double> WNLiveActionViewController::heightForHeaderInSection(ui::TableView&, int section) {
    switch (section) {
        case kEvents: return kNoHeight;
        case kStatistics: return statisticArray_.empty() ? kNoHeight : scaled(kStatisticHeaderHeight);
        case kMeetings:
            if (!nearRecordData_ && !futureRecordData_) return kNoHeight;
            return scaled(fightRecordHeaderData_ && fightRecordCellData_ ? kMeetingsHeaderHeight
                                                                         : kEmptyMeetingsHeaderHeight);
        default: {
            const auto& entries = section <= kRightRecent ? nearRecordData_ : futureRecordData_;
            return hasRecordPair(entries) ? scaled(kRecordHeaderHeights[section - kLeftRecent]) : kNoHeight;
        }
    }
}

std::shared_ptr<ui::View> WNLiveActionViewController::viewForFooterInSection(ui::TableView&, int section) {
    if (section == kEvents) return hasEventsFooter() ? footerView() : nullptr;
    if (section >= kMeetings) return recordFooterView(section);
    return nullptr;
}

std::shared_ptr<ui::View> WNLiveActionViewController::recordFooterView(int section) {
    if (!hasRecordFooter(section)) return nullptr;
    auto footer = ui::make<WNStatisticFooterView>();
    footer->setDelegate(std::shared_ptr<WNStatisticFooterViewDelegate>(shared_from_this(), this));
    footer->setTag(kFirstRecordFooterTag + section - kMeetings);
    footer->setIsOpenState(moreButtonStateArray_[section - kMeetings]);
    return footer;
}

std::optional<double> WNLiveActionViewController::heightForFooterInSection(ui::TableView&, int section) {
    if (section == kEvents)
        return hasEventsFooter() ? WNLiveActionHeaderFooterView::heightForHeaderFooter() : kNoHeight;
    if (section >= kMeetings && hasRecordFooter(section)) return scaled(kRecordFooterHeight);
    return kNoHeight;
}

void WNLiveActionViewController::footerViewMoreButtonClickWithFooterView(WNStatisticFooterView& footer,
                                                                         bool openState) {
    size_t index = static_cast<size_t>(footer.tag() - kFirstRecordFooterTag);
    if (index >= moreButtonStateArray_.size()) return;
    moreButtonStateArray_[index] = openState;
    if (actionTableView_) actionTableView_->reloadData();
}
