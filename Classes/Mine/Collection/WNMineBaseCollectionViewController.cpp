#include "Classes/Mine/Collection/WNMineBaseCollectionViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// The clear confirmation's word for a section.
std::string clearAlertWord(int type, int section, const std::string& typeTitle) {
    if (type == WNHeaderReusableView::kTypeFavourites) {
        if (typeTitle == "新闻" || typeTitle == "图集") return typeTitle;
        return "专题";
    }
    return section == 0 ? "未结束" : "已结束";
}

}  // namespace

WNMineBaseCollectionViewController::~WNMineBaseCollectionViewController() {
    // An alert may outlive the page; it must not call back into it.
    for (const auto& alert : ui::AlertView::visibleAlerts())
        if (alert->delegate() == this) alert->setDelegate(nullptr);
    if (myCollectionView) {
        myCollectionView->setDataSource(nullptr);
        myCollectionView->setDelegate(nullptr);
    }
}

void WNMineBaseCollectionViewController::viewDidLoad() {
    WNBaseViewController::viewDidLoad();
    initBaseData();
    loadCollectionView();
}

void WNMineBaseCollectionViewController::viewWillAppear(bool animated) {
    WNBaseViewController::viewWillAppear(true);
    initSectionEditStatus();
}

void WNMineBaseCollectionViewController::initSectionEditStatus() {
    sectionOneEdit = sectionTwoEdit = sectionThreeEdit = false;
}

void WNMineBaseCollectionViewController::loadCollectionView() {
    view()->setBackgroundColor(ui::Color::whiteColor());
    flowLayout = std::make_shared<ui::CollectionViewFlowLayout>();
    ui::Size screen = ui::Screen::main().bounds().size;
    myCollectionView =
        std::make_shared<ui::CollectionView>(ui::Rect{0, 0, ui::wScale(724), screen.height - 20}, flowLayout);
    myCollectionView->setClipsToBounds(false);
    myCollectionView->setBackgroundColor(ui::Color::whiteColor());
    myCollectionView->setShowsVerticalScrollIndicator(false);
    view()->addSubview(myCollectionView);
    flowLayout->minimumInteritemSpacing = ui::wScale(14);
    flowLayout->minimumLineSpacing = ui::wScale(14);
    myCollectionView->registerSupplementaryClass<WNHeaderReusableView>(ui::kCollectionElementKindSectionHeader,
                                                                       WNHeaderReusableView::kIdentifier);
}

void WNMineBaseCollectionViewController::setflowLayoutCellSpacing(bool wide) {
    // The minus button sticks 9 points out of each item's top-right corner.
    flowLayout->minimumInteritemSpacing = wide ? ui::wScale(14) : ui::wScale(14) - 9;
    flowLayout->minimumLineSpacing = ui::wScale(14) - 9;
}

bool& WNMineBaseCollectionViewController::editFlag(int section) {
    if (section <= 0) return sectionOneEdit;
    if (section == 1) return sectionTwoEdit;
    return sectionThreeEdit;
}

void WNMineBaseCollectionViewController::loadBaseCellButton(WNMineBaseCollectionCell& cell,
                                                            const ui::IndexPath& indexPath) {
    cell.loadBaseCellButton(editFlag(indexPath.section));
}

void WNMineBaseCollectionViewController::changeEditButtonTittle(WNHeaderReusableView& header,
                                                                const ui::IndexPath& indexPath) {
    header.changeEditButtonTittle(editFlag(indexPath.section));
}

void WNMineBaseCollectionViewController::changeEditButtonEnabled(bool enabled, WNHeaderReusableView& header) {
    header.changeEditButtonEnabled(enabled);
}

void WNMineBaseCollectionViewController::buttonChangeTittleWhenDeleteLastCellOnSection() {
    for (int section = 0; section < kSectionEditFlags; ++section)
        if (section >= numberOfListSections() || numberOfListItems(section) == 0) editFlag(section) = false;
}

WNMineBaseCollectionViewController::TitleArray WNMineBaseCollectionViewController::loadTittleArrayWith(
    size_t firstCount, size_t secondCount, const std::string& firstTitle, const std::string& secondTitle) {
    auto count = [](size_t n) { return "（ " + std::to_string(n) + " ）"; };
    return {{firstTitle, count(firstCount)}, {secondTitle, count(secondCount)}};
}

WNMineBaseCollectionViewController::TitleArray WNMineBaseCollectionViewController::loadTittleArrayWith(
    const std::vector<std::pair<std::string, size_t>>& sections) {
    TitleArray titles;
    for (const auto& [title, count] : sections) titles.push_back({title, "( " + std::to_string(count) + " )"});
    return titles;
}

void WNMineBaseCollectionViewController::showAlertWithType(int type, int section, const std::string& typeTitle) {
    auto alert =
        std::make_shared<ui::AlertView>("清空", "您确定清空" + clearAlertWord(type, section, typeTitle) + "吗？", this,
                                        "清空", std::vector<std::string>{"保留"});
    alert->setTag(kAlertTagBase + section);
    alert->show();
}

void WNMineBaseCollectionViewController::alertViewClickedButton(ui::AlertView& alertView, int buttonIndex) {
    int section = alertView.tag() - kAlertTagBase;
    if (section < 0 || section >= kSectionEditFlags || buttonIndex != 0) return;
    emptyDataWithIndex(section);
}

void WNMineBaseCollectionViewController::postEditNotification() { wn_postCollectEditNotification(); }

bool WNMineBaseCollectionViewController::hasItem(const ui::IndexPath& indexPath) const {
    return indexPath.section >= 0 && indexPath.section < numberOfListSections() && indexPath.row >= 0 &&
           indexPath.row < numberOfListItems(indexPath.section);
}

void WNMineBaseCollectionViewController::prepareCell(WNMineBaseCollectionCell& cell, const ui::IndexPath& indexPath) {
    cell.indexPath = indexPath;
    cell.baseDelegate = this;
    loadBaseCellButton(cell, indexPath);
}

std::shared_ptr<ui::CollectionViewReusableView> WNMineBaseCollectionViewController::viewForSupplementaryElementOfKind(
    ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) {
    if (kind != ui::kCollectionElementKindSectionHeader) return nullptr;
    auto header = std::dynamic_pointer_cast<WNHeaderReusableView>(
        collectionView.dequeueReusableSupplementaryViewOfKind(kind, WNHeaderReusableView::kIdentifier, indexPath));
    const auto& titles = headerTitles();
    if (!header || indexPath.section >= static_cast<int>(titles.size())) return header;
    header->nameLabel->setText(titles[static_cast<size_t>(indexPath.section)][0]);
    header->numberLabel->setText(titles[static_cast<size_t>(indexPath.section)][1]);
    header->indexPath = indexPath;
    header->delegate = this;
    header->loadComponentsFrame(indexPath, headerType());
    changeEditButtonTittle(*header, indexPath);
    changeEditButtonEnabled(numberOfListItems(indexPath.section) > 0, *header);
    return header;
}

std::optional<ui::Size> WNMineBaseCollectionViewController::referenceSizeForHeaderInSection(ui::CollectionView&,
                                                                                            ui::CollectionViewLayout&,
                                                                                            int section) {
    return WNHeaderReusableView::headerSize(section);
}
