#include "Classes/Mine/WNMineListViewController.h"

#include <algorithm>

#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace {

std::string sectionTitle(const char* name, size_t count) {
    return std::string(name) + "( " + std::to_string(count) + " )";
}

}  // namespace

WNMineListViewController::~WNMineListViewController() {
    if (observer_) foundation::NotificationCenter::defaultCenter().removeObserver(observer_);
    if (tableView_) {
        tableView_->setDataSource(nullptr);
        tableView_->setDelegate(nullptr);
    }
}

void WNMineListViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    tableView_ = std::make_shared<ui::TableView>(view()->bounds());
    tableView_->setRowHeight(44);
    tableView_->setDataSource(this);
    tableView_->setDelegate(this);
    view()->addSubview(tableView_);
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
        kEditOrderAndCollect, nullptr, [weakSelf](const foundation::Notification&) {
            if (auto self = std::static_pointer_cast<WNMineListViewController>(weakSelf.lock()))
                self->reloadFromStore();
        });
    reloadFromStore();
}

void WNMineListViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    reloadFromStore();
}

void WNMineListViewController::reloadFromStore() {
    sections_ = loadSections();
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(), [](const Section& s) { return s.rows.empty(); }),
                    sections_.end());
    if (tableView_) tableView_->reloadData();
}

int WNMineListViewController::numberOfSectionsInTableView(ui::TableView&) { return static_cast<int>(sections_.size()); }

int WNMineListViewController::numberOfRowsInSection(ui::TableView&, int section) {
    return section < 0 || static_cast<size_t>(section) >= sections_.size()
               ? 0
               : static_cast<int>(sections_[static_cast<size_t>(section)].rows.size());
}

std::shared_ptr<ui::TableViewCell> WNMineListViewController::cellForRowAtIndexPath(ui::TableView& table,
                                                                                   const ui::IndexPath& indexPath) {
    auto cell = table.dequeueReusableCellWithIdentifier("mine.list.cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "mine.list.cell");
    const auto& rows = sections_[static_cast<size_t>(indexPath.section)].rows;
    cell->textLabel().setText(rows[static_cast<size_t>(indexPath.row)]);
    cell->textLabel().setFont(ui::Font::systemFont(14));
    cell->textLabel().setTextColor(ui::Color::hex("#363636"));
    return cell;
}

std::string WNMineListViewController::titleForHeaderInSection(ui::TableView&, int section) {
    return sections_[static_cast<size_t>(section)].title;
}

std::vector<WNMineListViewController::Section> WNOrderCollectionViewController::loadSections() {
    auto matches = Match::subscribedMatch();
    std::sort(matches.begin(), matches.end(),
              [](const auto& a, const auto& b) { return a->matchTime() < b->matchTime(); });
    Section coming, finished;
    for (const auto& match : matches) {
        std::string time = WNUtitiesMethod::formatterDateString(match->matchTime(), "yyyyMMddHHmmss", "MM-dd HH:mm");
        std::string line = time + "  " + match->cName() + "  " + WNUtitiesMethod::getMatchName(*match);
        (match->liveStatus() == Match::kEnded ? finished : coming).rows.push_back(line);
    }
    coming.title = sectionTitle("即将开始", coming.rows.size());
    finished.title = sectionTitle("已结束", finished.rows.size());
    return {coming, finished};
}

std::vector<WNMineListViewController::Section> WNGatherCollectionViewController::loadSections() {
    Section news, albums;
    for (const auto& item : News::subscribedNews()) news.rows.push_back(item->name());
    for (const auto& item : News::subscribedAlbums()) albums.rows.push_back(item->name());
    news.title = sectionTitle("新闻", news.rows.size());
    albums.title = sectionTitle("图集", albums.rows.size());
    return {news, albums};
}
