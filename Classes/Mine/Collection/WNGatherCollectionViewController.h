#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Mine/Collection/WNMineBaseCollectionViewController.h"

namespace coredata {
class ManagedObject;
}
class WNGatherEmptyCollectView;

// "我的收藏": what the user collected on this device, in up to three
// sections, "新闻" and "图集" (News rows) and "专题" (TopicDetail rows), read
// from the store on every appearance. A section shows only while it has
// items; its name decides its kind, its index only its edit flag.
class WNGatherCollectionViewController : public WNMineBaseCollectionViewController {
public:
    static constexpr const char* kNewsTitle = "新闻";
    static constexpr const char* kAlbumTitle = "图集";
    static constexpr const char* kTopicTitle = "专题";

    struct Section {
        std::string title;
        std::vector<std::shared_ptr<coredata::ManagedObject>> array;
    };

    std::vector<Section> listArray;
    TitleArray titleArray;
    // Made on first use; shown while there is no section.
    const std::shared_ptr<WNGatherEmptyCollectView>& emptyView();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void initBaseData() override;
    void loadSubscribeData();
    void reloadData();
    void deleteCellUpdateData();
    // The sections behind a removed one move forward with their edit mode.
    void changeEditButton(int removedSection);
    void emptyDataWithIndex(int section) override;

    // ---- grid
    int numberOfSectionsInCollectionView(ui::CollectionView& collectionView) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItemAtIndexPath(ui::CollectionView& collectionView,
                                                                   const ui::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(ui::CollectionView& collectionView, const ui::IndexPath& indexPath) override;
    std::optional<ui::Size> sizeForItemAtIndexPath(ui::CollectionView&, ui::CollectionViewLayout&,
                                                   const ui::IndexPath&) override;
    std::optional<ui::EdgeInsets> insetForSectionAtIndex(ui::CollectionView&, ui::CollectionViewLayout&, int) override {
        return padding_;
    }

    // ---- headers and cells
    void editButtonClickWithIndex(const ui::IndexPath& indexPath) override;
    void emptyButtonClickWithIndex(const ui::IndexPath& indexPath) override;
    void cellButtonClickToDeleteWithIndex(const ui::IndexPath& indexPath) override;

protected:
    int numberOfListSections() const override { return static_cast<int>(listArray.size()); }
    int numberOfListItems(int section) const override;
    const TitleArray& headerTitles() const override { return titleArray; }
    int headerType() const override { return WNHeaderReusableView::kTypeFavourites; }

private:
    void appendSection(const char* title, std::vector<std::shared_ptr<coredata::ManagedObject>> rows);
    // The section of this name now (sections move while saves run); -1 when gone.
    int sectionNamed(const std::string& title) const;
    void removeSection(int section);
    void removeRecord(const std::string& title, const std::shared_ptr<coredata::ManagedObject>& record);
    void didEmptySection(const std::string& title);
    void openRecord(const std::string& title, const std::shared_ptr<coredata::ManagedObject>& record);

    std::shared_ptr<WNGatherEmptyCollectView> emptyView_;
    ui::EdgeInsets padding_;
};
