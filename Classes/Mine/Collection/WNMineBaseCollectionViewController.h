#pragma once
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Mine/Collection/WNHeaderReusableView.h"
#include "Classes/Mine/Collection/WNMineBaseCollectionCell.h"
#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"

namespace ui {
class CollectionView;
class CollectionViewFlowLayout;
}  // namespace ui

// What My reservations and My favourites share: a two-column grid in the
// Mine tab's right pane, up to three sections, each under a header with a
// delete button (edit mode of that section: minus buttons on its items) and
// a clear button behind a confirmation. The pages hold their own sections;
// the base reads their counts through the two hooks below.
class WNMineBaseCollectionViewController : public WNBaseViewController,
                                           public ui::AlertViewDelegate,
                                           public ui::CollectionViewDataSource,
                                           public ui::CollectionViewDelegate,
                                           public WNHeaderReusableViewDelegate,
                                           public WNMineBaseCollectionCellDelegate {
public:
    // [name, count text] per section.
    using TitleArray = std::vector<std::array<std::string, 2>>;
    // Sections with an edit flag of their own; any later one shares the last.
    static constexpr int kSectionEditFlags = 3;
    // The clear confirmation's tag is this plus the section.
    static constexpr int kAlertTagBase = 10000;

    ~WNMineBaseCollectionViewController() override;

    std::shared_ptr<ui::CollectionView> myCollectionView;
    std::shared_ptr<ui::CollectionViewFlowLayout> flowLayout;
    // Edit mode of sections 0, 1 and 2 (and beyond).
    bool sectionOneEdit = false;
    bool sectionTwoEdit = false;
    bool sectionThreeEdit = false;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    virtual void initBaseData() { initSectionEditStatus(); }
    void initSectionEditStatus();
    void loadCollectionView();
    // Favourites keep the full line spacing less the minus button's overhang,
    // reservations the tighter spacing both ways.
    void setflowLayoutCellSpacing(bool wide);
    bool& editFlag(int section);
    bool isEditing(int section) { return editFlag(section); }
    void loadBaseCellButton(WNMineBaseCollectionCell& cell, const ui::IndexPath& indexPath);
    void changeEditButtonTittle(WNHeaderReusableView& header, const ui::IndexPath& indexPath);
    void changeEditButtonEnabled(bool enabled, WNHeaderReusableView& header);
    // Ends the edit mode of every section that no longer has items.
    void buttonChangeTittleWhenDeleteLastCellOnSection();

    // Full-width parentheses; an empty list reads "（ 0 ）".
    static TitleArray loadTittleArrayWith(size_t firstCount, size_t secondCount, const std::string& firstTitle,
                                          const std::string& secondTitle);
    // ASCII parentheses: "( 3 )".
    static TitleArray loadTittleArrayWith(const std::vector<std::pair<std::string, size_t>>& sections);

    // type 1 (favourites) names the section by typeTitle, any other type by
    // its index ("未结束", "已结束").
    void showAlertWithType(int type, int section, const std::string& typeTitle);
    void alertViewClickedButton(ui::AlertView& alertView, int buttonIndex) override;
    // Empties the section in the store and on screen.
    virtual void emptyDataWithIndex(int section) {}
    void postEditNotification();

    // ---- headers, shared by both pages
    std::shared_ptr<ui::CollectionViewReusableView> viewForSupplementaryElementOfKind(
        ui::CollectionView& collectionView, const std::string& kind, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> referenceSizeForHeaderInSection(ui::CollectionView& collectionView,
                                                            ui::CollectionViewLayout& layout, int section) override;
    int numberOfSectionsInCollectionView(ui::CollectionView&) override { return numberOfListSections(); }
    int numberOfItemsInSection(ui::CollectionView&, int section) override { return numberOfListItems(section); }

protected:
    virtual int numberOfListSections() const = 0;
    virtual int numberOfListItems(int section) const = 0;
    virtual const TitleArray& headerTitles() const = 0;
    virtual int headerType() const = 0;
    // Fills the cell's shared parts before the page loads its record.
    void prepareCell(WNMineBaseCollectionCell& cell, const ui::IndexPath& indexPath);
    // Whether the page holds an item at the index path.
    bool hasItem(const ui::IndexPath& indexPath) const;
};
