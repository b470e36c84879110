#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Helpers/PXMagicView/PXExtensionProtocal.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDataSource.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewDelegate.h"
#include "platform/ui/ViewController.h"

// A controller whose view is a paging container and which hosts the pages as
// its children. It forwards its own appearance to the current page by hand.
// Pages that own one add it as a child, then become its magicView's data
// source and delegate (or subclass it and answer here).
class PXMagicViewController : public ui::ViewController,
                              public PXMagicViewDelegate,
                              public PXMagicViewDataSource,
                              public PXExtensionProtocal {
public:
    PXMagicViewController();
    ~PXMagicViewController() override;

    // Made on first use with the screen's bounds; this controller is its
    // host, delegate and data source until others are set.
    std::shared_ptr<PXMagicView> magicView() const override;
    size_t currentPage() const override { return currentPage_; }
    void setCurrentPage(size_t page) override { currentPage_ = page; }
    std::shared_ptr<ui::ViewController> currentViewController() const override { return currentViewController_; }
    void setCurrentViewController(std::shared_ptr<ui::ViewController> controller) override {
        currentViewController_ = std::move(controller);
    }
    // The container's placed pages.
    std::vector<std::shared_ptr<ui::ViewController>> viewControllers() const;
    bool isDeviceChange() const { return isDeviceChange_; }
    void setIsDeviceChange(bool changed) { isDeviceChange_ = changed; }

    void loadView() override;
    bool shouldAutomaticallyForwardAppearanceMethods() const override { return false; }

    std::shared_ptr<ui::ViewController> viewControllerWithIndex(size_t index) const;
    void switchToPage(size_t page, bool animated);

    // No titles, items or pages of its own: a subclass or another data source answers.
    std::vector<std::string> categoryNamesForMagicView(PXMagicView& magicView) override { return {}; }
    std::shared_ptr<ui::Button> magicViewCategoryItemForIndex(PXMagicView& magicView, size_t index) override {
        return nullptr;
    }
    std::shared_ptr<ui::ViewController> magicViewViewControllerForIndex(PXMagicView& magicView, size_t index) override {
        return nullptr;
    }

private:
    mutable std::shared_ptr<PXMagicView> magicView_;
    size_t currentPage_ = 0;
    std::shared_ptr<ui::ViewController> currentViewController_;
    bool isDeviceChange_ = false;
};
