#pragma once
#include <memory>

#include "Classes/Mine/WNMineOrderButtonView.h"
#include "platform/ui/ViewController.h"

class WNGatherCollectionViewController;
class WNOrderCollectionViewController;
class WNSettngsViewController;

// The Mine tab's right pane: the page of the menu's chosen row, built anew
// on every choice.
class WNMineOrdersViewController : public ui::ViewController, public WNMineOrderButtonViewDelegate {
public:
    std::shared_ptr<ui::View> backView;
    std::shared_ptr<WNOrderCollectionViewController> orderController;
    std::shared_ptr<WNGatherCollectionViewController> gatherController;
    std::shared_ptr<WNSettngsViewController> settingController;

    void viewDidLoad() override;
    // 0 reservations, 1 favourites, anything else settings.
    void loadTableWithType(int type);
    void orderButtonInfoViewClickWithType(int type) override { loadTableWithType(type); }
    // The page now shown.
    std::shared_ptr<ui::ViewController> shownPage() const;

private:
    void removeAllBackView();
    void show(const std::shared_ptr<ui::ViewController>& page);
};
