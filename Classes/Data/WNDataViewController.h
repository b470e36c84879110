#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "NetworkService/Model/Menu.h"

class PXMagicViewController;
class WNMenuAPI;

// The data tab: one category per data menu entry, each a competition's
// rank lists.
class WNDataViewController : public WNBaseViewController,
                             public PXMagicViewDataSource,
                             public PXMagicViewDelegate,
                             public RequestCallBackDelegate {
public:
    static constexpr double kStatusStripHeight = 20;

    WNDataViewController();
    ~WNDataViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void networkChanged(long status) override;
    void mediaPlayerViewControllerAddtionView() override;

    const std::shared_ptr<PXMagicViewController>& magicController();
    const std::shared_ptr<WNMenuAPI>& menuAPI();
    const std::vector<Menu>& menuArray() const { return menuArray_; }
    const std::vector<std::string>& titleArray() const { return titleArray_; }
    void requestMenus();

    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override { return titleArray_; }
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;
    void requestCallbackSuccess(WNRequest& request) override { updateWithAnswer(request, true); }
    void requestCallbackFailure(WNRequest& request) override { updateWithAnswer(request, false); }

private:
    void updateWithAnswer(WNRequest& request, bool success);

    std::shared_ptr<PXMagicViewController> magicController_;
    std::vector<Menu> menuArray_;
    std::vector<std::string> titleArray_;
    std::shared_ptr<WNMenuAPI> menuAPI_;
};
