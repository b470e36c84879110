#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "NetworkService/Model/Menu.h"

class PXMagicViewController;
class Rank;
class WNRankAPI;

// One data menu entry (a competition): its rank lists, one page each.
class WNDataItemViewController : public WNBaseViewController,
                                 public PXMagicViewDataSource,
                                 public PXMagicViewDelegate,
                                 public RequestCallBackDelegate {
public:
    static constexpr const char* kNoData = "暂无数据";
    // Reuse identifiers of the categories and pages of both data levels.
    static constexpr const char* kItemIdentifier = "itemIdentifier";
    static constexpr const char* kPageIdentifier = "pageIdentifier";
    // The marker under the selected rank list's title.
    static constexpr const char* kArrowImage = "data_arr_image";

    ~WNDataItemViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void mediaPlayerViewControllerAddtionView() override;

    // Another entry clears the lists and asks for its competition's; the
    // same entry again changes nothing.
    void setMenu(const Menu& menu);
    const std::optional<Menu>& menu() const { return menu_; }
    void dataItemRefreshData(std::vector<std::shared_ptr<Rank>> ranks);
    const std::vector<std::shared_ptr<Rank>>& rankItemArray() const { return rankItemArray_; }
    const std::shared_ptr<PXMagicViewController>& magicController();
    const std::shared_ptr<WNRankAPI>& rankAPI();

    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;
    void requestCallbackSuccess(WNRequest& request) override { updateWithAnswer(request, true); }
    void requestCallbackFailure(WNRequest& request) override { updateWithAnswer(request, false); }

private:
    void requestIfNeeded();
    void updateWithAnswer(WNRequest& request, bool success);

    std::optional<Menu> menu_;
    std::vector<std::shared_ptr<Rank>> rankItemArray_;
    std::shared_ptr<PXMagicViewController> magicController_;
    std::shared_ptr<WNRankAPI> rankAPI_;
};
