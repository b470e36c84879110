#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Base/WNBaseViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "Classes/News/WNNewsItemViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "NetworkService/Model/Menu.h"

class PXMagicViewController;
class WNMenuAPI;

// The root page of the News tab: "热门新闻" and then one category per news
// menu, each a menu page. Rows of a page that leaves the screen are kept and
// shown at once when its category comes back, before the list is fetched
// again. While a menu page is full screen the category bar and the tab bar
// make way.
class WNNewsViewController : public WNBaseViewController,
                             public PXMagicViewDataSource,
                             public PXMagicViewDelegate,
                             public WNNewsItemViewControllerDelegate,
                             public RequestCallBackDelegate {
public:
    static constexpr const char* kRecommendTitle = "热门新闻";
    static constexpr const char* kRecommendSubject = "NewsRequestRecommend";
    static constexpr const char* kNoMenuSubject = "NewsRequestRelate";
    static constexpr const char* kLoadFailed = "加载失败，请稍后重试";
    static constexpr const char* kItemIdentifier = "itemIdentifier";
    static constexpr const char* kPageIdentifier = "pageIdentifier";
    static constexpr size_t kNewsTabIndex = 1;
    static constexpr double kStatusStripHeight = 20;

    WNNewsViewController();
    ~WNNewsViewController() override;

    const std::shared_ptr<PXMagicViewController>& magicController();
    const std::vector<Menu>& menuArray() const { return menuArray_; }
    const std::map<std::string, std::vector<std::shared_ptr<News>>>& newsData() const { return newsData_; }
    bool isFullScreen() const { return isFullScreen_; }
    const std::shared_ptr<WNMenuAPI>& menuAPI();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void updateViewConstraints();
    void networkChanged(long status) override;

    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override;
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override;
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override;
    void magicViewViewControllerDidAppeare(PXMagicView& magicView, ui::ViewController& page, size_t index) override;
    void magicViewViewControllerDidDisappeare(PXMagicView& magicView, ui::ViewController& page, size_t index) override;
    void newsItemViewControllerDidSelectFullScreenMode(bool fullScreen) override;
    void requestCallbackSuccess(WNRequest& request) override { updateDataWithRequestBack(request, true); }
    void requestCallbackFailure(WNRequest& request) override { updateDataWithRequestBack(request, false); }

    void requestMenuInfo();

private:
    void updateDataWithRequestBack(WNRequest& request, bool success);
    void setItemController(WNNewsItemViewController& page, size_t index) const;

    std::shared_ptr<PXMagicViewController> magicController_;
    std::vector<Menu> menuArray_;
    std::shared_ptr<WNMenuAPI> menuAPI_;
    std::map<std::string, std::vector<std::shared_ptr<News>>> newsData_;
    bool isFullScreen_ = false;
};
