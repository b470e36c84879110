#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class Image;

// The bar across the top of a navigation controller. It shows the top item
// (title or title view, left and right bar button items) and, unless that
// item hides it or has its own left items, a back button to the item below.
class NavigationBar : public View {
public:
    using View::View;

    static constexpr double kHeight = 44;

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const;
    // The item under the top one, which the back button returns to.
    std::shared_ptr<NavigationItem> backItem() const;

    // The title the back button shows: the back item's own back bar button
    // title when set, else its title; empty when there is no back button.
    std::string backButtonTitle() const;
    bool showsBackButton() const;
    // A tap on the back button (nothing when none is shown).
    void tapBackButton();
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    bool isTranslucent() const { return translucent_; }
    void setTranslucent(bool on) { translucent_ = on; }

    // The picture behind the bar (default bar metrics): the bar's own when
    // set, else the one set for every bar of the application; null when
    // neither is set.
    std::shared_ptr<Image> backgroundImage() const;
    // Null goes back to the application-wide picture.
    void setBackgroundImage(std::shared_ptr<Image> image) { backgroundImage_ = std::move(image); }
    // The picture of every bar without its own, including bars made later.
    static std::shared_ptr<Image> appearanceBackgroundImage();
    static void setAppearanceBackgroundImage(std::shared_ptr<Image> image);

    void describe(std::vector<std::string>& words) const override;

private:
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::function<void()> backAction_;
    bool translucent_ = true;
    std::shared_ptr<Image> backgroundImage_;
};

}  // namespace ui
