#pragma once
#include <memory>

#include "Classes/Album/WNAlbumDetailViewController.h"
#include "Classes/Album/WNAlbumListViewController.h"
#include "Classes/Share/WNBaseSharedViewController.h"

// The root page of the Albums tab: inside one white panel with a rounded
// top-left corner, the album list on the left, a divider and the chosen
// album's detail pane on the right. It opens the list's choice in the pane
// and shares the album the pane asks to share.
class WNAlbumViewController : public WNBaseSharedViewController,
                              public WNAlbumListViewControllerDelegate,
                              public WNAlbumDetailDelegate {
public:
    static constexpr double kListWidth = 358.5;  // of 1024
    static constexpr double kLineWidth = 0.5;    // of 1024
    static constexpr int kShareAlbum = 12;

    WNAlbumViewController();
    ~WNAlbumViewController() override;

    const std::shared_ptr<WNAlbumDetailViewController>& detailVC();
    const std::shared_ptr<WNAlbumListViewController>& albumListVC();
    const std::shared_ptr<ui::View>& backView() const { return backView_; }
    const std::shared_ptr<ui::View>& midLine() const { return midLine_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void albumListDidSelectedAlbum(const std::shared_ptr<News>& album) override;
    void shareActionWithAlbum(const std::shared_ptr<News>& album) override;

private:
    void loadCornerRadius();

    std::shared_ptr<WNAlbumDetailViewController> detailVC_;
    std::shared_ptr<WNAlbumListViewController> albumListVC_;
    std::shared_ptr<ui::View> backView_;
    std::shared_ptr<ui::View> midLine_;
    bool hasCorner_ = false;
};
