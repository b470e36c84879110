#pragma once
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/ui/TabBarControllerDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBar;

// Shows one of its controllers at a time, chosen by index or by a tap on its
// tab bar. Its view holds a content area (the first subview), where the
// selected controller's view fills the bounds, and the tab bar over it.
// Changing the selection on screen sends the old controller will/did
// disappear and the new one will/did appear.
class TabBarController : public ViewController {
public:
    static constexpr size_t kNoSelection = static_cast<size_t>(-1);

    TabBarController();
    ~TabBarController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // Keeps the selected controller when it stays, else selects the first.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
    size_t selectedIndex() const { return selected_; }
    // Ignored for an index out of range; the delegate is not asked.
    void setSelectedIndex(size_t index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const ViewController* controller);

    TabBar& tabBar();
    // Puts another bar in place of the current one (same place among the
    // subviews); the new bar keeps its own frame.
    void setTabBar(std::shared_ptr<TabBar> bar);
    // The area the selected controller's view fills.
    const std::shared_ptr<View>& contentView();

    // Not owned.
    TabBarControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TabBarControllerDelegate* delegate) { delegate_ = delegate; }

    // A user's tap on tab index: asks the delegate, selects, tells it.
    void tabBarDidTapItem(size_t index);

    void loadView() override;

protected:
    std::vector<ViewController*> childrenShownInView() const override;

private:
    void select(size_t index);
    void installSelectedView();
    void syncBar();

    std::vector<std::shared_ptr<ViewController>> controllers_;
    size_t selected_ = kNoSelection;
    std::shared_ptr<TabBar> bar_;
    std::shared_ptr<View> content_;
    TabBarControllerDelegate* delegate_ = nullptr;
};

}  // namespace ui
