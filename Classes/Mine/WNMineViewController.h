#pragma once
#include <memory>

#include "Classes/Base/WNBaseViewController.h"

class WNMineInfoViewController;
class WNMineOrdersViewController;

// The Mine tab: the user header with its menu on the left, the chosen
// page (reservations, favourites, settings) on the right.
class WNMineViewController : public WNBaseViewController {
public:
    static constexpr size_t kMineTabIndex = 5;

    const std::shared_ptr<WNMineInfoViewController>& infoController();
    const std::shared_ptr<WNMineOrdersViewController>& orderController();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    // Back to the reservations page with fresh counts.
    void tabBarTabToUpdateData();

private:
    std::shared_ptr<WNMineInfoViewController> infoController_;
    std::shared_ptr<WNMineOrdersViewController> orderController_;
};
