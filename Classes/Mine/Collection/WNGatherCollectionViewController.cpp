#include "Classes/Mine/Collection/WNGatherCollectionViewController.h"

#include <algorithm>

#include "Classes/Album/WNAlbumDisplayerController.h"
#include "Classes/Base/UIViewControllerWNUtility.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Mine/Collection/WNGatherEmptyCollectView.h"
#include "Classes/Mine/Collection/WNMineAlbumCollectionCell.h"
#include "Classes/Mine/Collection/WNMineNewsCollectionCell.h"
#include "Classes/Mine/Collection/WNMineTopicCollectionCell.h"
#include "Classes/News/WNNewsDetailViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Topic/WNTopicDetailViewController.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/TopicDetail.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

namespace {

constexpr double kGatherTipSeconds = 1.0;
constexpr const char* kGatherPageTitle = "我的收藏";

template <class Row>
std::vector<std::shared_ptr<coredata::ManagedObject>> asRecords(const std::vector<std::shared_ptr<Row>>& rows) {
    return {rows.begin(), rows.end()};
}

template <class Row>
std::vector<std::shared_ptr<Row>> favouriteRowsOf(
    const std::vector<std::shared_ptr<coredata::ManagedObject>>& asRecords) {
    std::vector<std::shared_ptr<Row>> rows;
    for (const auto& record : asRecords)
        if (auto row = std::dynamic_pointer_cast<Row>(record)) rows.push_back(row);
    return rows;
}

bool isNewsSection(const std::string& title) { return title == WNGatherCollectionViewController::kNewsTitle; }
bool isAlbumSection(const std::string& title) { return title == WNGatherCollectionViewController::kAlbumTitle; }
// Any other name is a topic section.
std::string sectionKindWord(const std::string& title) {
    return isNewsSection(title) || isAlbumSection(title) ? title : WNGatherCollectionViewController::kTopicTitle;
}

}  // namespace

void WNGatherCollectionViewController::viewDidLoad() {
    WNMineBaseCollectionViewController::viewDidLoad();
    padding_ = {ui::hScale(15) - 9, ui::wScale(20), ui::hScale(15), ui::wScale(20)};
    myCollectionView->setDelegate(this);
    myCollectionView->setDataSource(this);
    setflowLayoutCellSpacing(true);
    myCollectionView->registerClass<WNMineNewsCollectionCell>(WNMineNewsCollectionCell::kIdentifier);
    myCollectionView->registerClass<WNMineAlbumCollectionCell>(WNMineAlbumCollectionCell::kIdentifier);
    myCollectionView->registerClass<WNMineTopicCollectionCell>(WNMineTopicCollectionCell::kIdentifier);
    view()->addSubview(emptyView());
}

void WNGatherCollectionViewController::viewWillAppear(bool animated) {
    WNMineBaseCollectionViewController::viewWillAppear(animated);
    loadSubscribeData();
}

const std::shared_ptr<WNGatherEmptyCollectView>& WNGatherCollectionViewController::emptyView() {
    if (!emptyView_) {
        emptyView_ = std::make_shared<WNGatherEmptyCollectView>(ui::Rect{0, 0, ui::wScale(724), ui::wScale(724)});
        emptyView_->setHidden(true);
    }
    return emptyView_;
}

void WNGatherCollectionViewController::initBaseData() {
    listArray.clear();
    titleArray.clear();
}

void WNGatherCollectionViewController::appendSection(const char* title,
                                                     std::vector<std::shared_ptr<coredata::ManagedObject>> rows) {
    if (!rows.empty()) listArray.push_back({title, std::move(rows)});
}

void WNGatherCollectionViewController::loadSubscribeData() {
    initBaseData();
    appendSection(kNewsTitle, asRecords(News::subscribedNews()));
    appendSection(kAlbumTitle, asRecords(News::subscribedAlbums()));
    appendSection(kTopicTitle, asRecords(TopicDetail::subscribedTopics()));
    reloadData();
}

void WNGatherCollectionViewController::reloadData() {
    std::vector<std::pair<std::string, size_t>> counts;
    for (const auto& section : listArray) counts.emplace_back(section.title, section.array.size());
    titleArray = loadTittleArrayWith(counts);
    if (myCollectionView) myCollectionView->reloadData();
}

int WNGatherCollectionViewController::numberOfListItems(int section) const {
    return section < 0 || section >= numberOfListSections()
               ? 0
               : static_cast<int>(listArray[static_cast<size_t>(section)].array.size());
}

int WNGatherCollectionViewController::numberOfSectionsInCollectionView(ui::CollectionView&) {
    emptyView()->setHidden(!listArray.empty());
    return numberOfListSections();
}

std::optional<ui::Size> WNGatherCollectionViewController::sizeForItemAtIndexPath(ui::CollectionView&,
                                                                                 ui::CollectionViewLayout&,
                                                                                 const ui::IndexPath&) {
    return WNCollectBaseCell::itemSize();
}

std::shared_ptr<ui::CollectionViewCell> WNGatherCollectionViewController::cellForItemAtIndexPath(
    ui::CollectionView& collectionView, const ui::IndexPath& indexPath) {
    const auto& section = listArray.at(static_cast<size_t>(indexPath.section));
    const auto& record = section.array.at(static_cast<size_t>(indexPath.row));
    const char* identifier = isNewsSection(section.title)    ? WNMineNewsCollectionCell::kIdentifier
                             : isAlbumSection(section.title) ? WNMineAlbumCollectionCell::kIdentifier
                                                             : WNMineTopicCollectionCell::kIdentifier;
    auto cell = collectionView.dequeueReusableCellWithReuseIdentifier(identifier, indexPath);
    prepareCell(static_cast<WNMineBaseCollectionCell&>(*cell), indexPath);
    if (auto news = std::dynamic_pointer_cast<WNMineNewsCollectionCell>(cell))
        news->loadDataWithNews(std::dynamic_pointer_cast<News>(record));
    else if (auto album = std::dynamic_pointer_cast<WNMineAlbumCollectionCell>(cell))
        album->loadDataWithAlbum(std::dynamic_pointer_cast<News>(record));
    else if (auto topic = std::dynamic_pointer_cast<WNMineTopicCollectionCell>(cell))
        topic->loadDataWithTopic(std::dynamic_pointer_cast<TopicDetail>(record));
    return cell;
}

void WNGatherCollectionViewController::didSelectItemAtIndexPath(ui::CollectionView& collectionView,
                                                                const ui::IndexPath& indexPath) {
    collectionView.deselectItemAtIndexPath(indexPath, true);
    if (isEditing(indexPath.section) || !hasItem(indexPath)) return;
    const auto& section = listArray[static_cast<size_t>(indexPath.section)];
    openRecord(section.title, section.array[static_cast<size_t>(indexPath.row)]);
}

void WNGatherCollectionViewController::openRecord(const std::string& title,
                                                  const std::shared_ptr<coredata::ManagedObject>& record) {
    auto* navigation = navigationController();
    if (!navigation) return;
    if (isNewsSection(title)) {
        auto page = std::make_shared<WNNewsDetailViewController>();
        page->setNews(std::dynamic_pointer_cast<News>(record));
        page->setTitle(kGatherPageTitle);
        navigation->pushViewController(page, true);
    } else if (auto album = std::dynamic_pointer_cast<News>(record); album && isAlbumSection(title)) {
        // Tab taps are ignored while the browser slides in.
        if (auto* tabs = dynamic_cast<WNTabBarController*>(tabBarController())) tabs->setIsAnimate(true);
        auto page = std::make_shared<WNAlbumDisplayerController>();
        page->setAlbumId(album->newsIdText());
        navigation->pushViewController(page, true);
        UIViewControllerWNUtility::wn_tabBarHidden(*this, true, false);
    } else if (auto topic = std::dynamic_pointer_cast<TopicDetail>(record)) {
        auto page = std::make_shared<WNTopicDetailViewController>(topic->programIdText());
        page->setTitle(kGatherPageTitle);
        navigation->pushViewController(page, true);
    }
}

void WNGatherCollectionViewController::editButtonClickWithIndex(const ui::IndexPath& indexPath) {
    int section = indexPath.section;
    if (section < 0 || section >= numberOfListSections()) return;
    if (numberOfListItems(section) == 0) {
        tipBase->showMessage(sectionKindWord(listArray[static_cast<size_t>(section)].title) + "暂无数据",
                             kGatherTipSeconds);
        return;
    }
    editFlag(section) = !editFlag(section);
    myCollectionView->reloadData();
}

void WNGatherCollectionViewController::emptyButtonClickWithIndex(const ui::IndexPath& indexPath) {
    if (indexPath.section < 0 || indexPath.section >= numberOfListSections()) return;
    showAlertWithType(WNHeaderReusableView::kTypeFavourites, indexPath.section,
                      listArray[static_cast<size_t>(indexPath.section)].title);
}

int WNGatherCollectionViewController::sectionNamed(const std::string& title) const {
    for (size_t i = 0; i < listArray.size(); ++i)
        if (listArray[i].title == title) return static_cast<int>(i);
    return -1;
}

void WNGatherCollectionViewController::removeSection(int section) {
    listArray.erase(listArray.begin() + section);
    changeEditButton(section);
}

void WNGatherCollectionViewController::changeEditButton(int removedSection) {
    for (int section = std::max(removedSection, 0); section + 1 < kSectionEditFlags; ++section)
        editFlag(section) = editFlag(section + 1);
    editFlag(kSectionEditFlags - 1) = false;
}

void WNGatherCollectionViewController::deleteCellUpdateData() {
    reloadData();
    buttonChangeTittleWhenDeleteLastCellOnSection();
    postEditNotification();
}

void WNGatherCollectionViewController::cellButtonClickToDeleteWithIndex(const ui::IndexPath& indexPath) {
    if (!hasItem(indexPath)) return;
    const auto& section = listArray[static_cast<size_t>(indexPath.section)];
    std::string title = section.title;
    auto record = section.array[static_cast<size_t>(indexPath.row)];
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    auto done = [weakSelf, title, record](bool success) {
        auto self = std::static_pointer_cast<WNGatherCollectionViewController>(weakSelf.lock());
        if (!self) return;
        if (!success) {
            self->tipBase->showErrorWithMessage("删除预约" + sectionKindWord(title) + "失败，请重试");
            return;
        }
        self->removeRecord(title, record);
    };
    if (auto news = std::dynamic_pointer_cast<News>(record))
        News::unsubscribeToNews(news, done);
    else if (auto topic = std::dynamic_pointer_cast<TopicDetail>(record))
        TopicDetail::unsubscribeToTopic(topic, done);
}

void WNGatherCollectionViewController::removeRecord(const std::string& title,
                                                    const std::shared_ptr<coredata::ManagedObject>& record) {
    int section = sectionNamed(title);
    if (section >= 0) {
        auto& rows = listArray[static_cast<size_t>(section)].array;
        rows.erase(std::remove(rows.begin(), rows.end(), record), rows.end());
        if (rows.empty()) removeSection(section);
    }
    deleteCellUpdateData();
    if (isNewsSection(title)) {
        WNAnalyticsService::appFavoriteNewsDelate(std::static_pointer_cast<News>(record)->newsIdText());
    } else if (isAlbumSection(title)) {
        WNAnalyticsService::appFavoriteAlbumDelate(std::static_pointer_cast<News>(record)->newsIdText());
    } else if (auto topic = std::dynamic_pointer_cast<TopicDetail>(record)) {
        WNAnalyticsService::appFavoriteTopicsDelate(topic->programIdText());
    }
}

void WNGatherCollectionViewController::emptyDataWithIndex(int section) {
    if (section < 0 || section >= numberOfListSections()) return;
    const auto& chosen = listArray[static_cast<size_t>(section)];
    if (chosen.title.empty()) return;
    std::string title = chosen.title;
    std::weak_ptr<ui::ViewController> weakSelf = shared_from_this();
    auto done = [weakSelf, title](bool success) {
        auto self = std::static_pointer_cast<WNGatherCollectionViewController>(weakSelf.lock());
        if (!self) return;
        if (!success) {
            self->tipBase->showErrorWithMessage(sectionKindWord(title) + "清空失败，请重试");
            return;
        }
        self->didEmptySection(title);
    };
    if (isNewsSection(title) || isAlbumSection(title))
        News::emptyNews(favouriteRowsOf<News>(chosen.array), done);
    else
        TopicDetail::emptyTopic(favouriteRowsOf<TopicDetail>(chosen.array), done);
}

void WNGatherCollectionViewController::didEmptySection(const std::string& title) {
    if (int section = sectionNamed(title); section >= 0) removeSection(section);
    deleteCellUpdateData();
    tipBase->showMessage(sectionKindWord(title) + "已清空", kGatherTipSeconds);
    if (isNewsSection(title))
        WNAnalyticsService::appFavoriteNewsDelateAll();
    else if (isAlbumSection(title))
        WNAnalyticsService::appFavoriteAlbumDelateAll();
    else
        WNAnalyticsService::appFavoriteTopicsDelateAll();
}
