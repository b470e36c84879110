#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextStyle.h"
#include "platform/ui/View.h"

class PXBulletLabel;
class PXBulletModel;
class WNBubbletModel;

namespace ui {
class ImageView;
}

// The bullet the player page flies for a chat message: the sender's role
// icon or side's logo before the text, and a bubble behind the signed-in
// user's own messages. Setting the model sizes the item.
class PXBulletItem : public ui::View {
public:
    // Shows the picture at the URL in the image view when it arrives (an
    // empty URL clears it); the application installs its image loader.
    using LogoLoader = std::function<void(const std::shared_ptr<ui::ImageView>&, const std::string& url)>;
    static void setLogoLoader(LogoLoader loader);

    static constexpr double kHeight = 22;

    PXBulletItem();

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::ImageView>& bubbleView() const { return bubbleView_; }
    const std::shared_ptr<PXBulletLabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<WNBubbletModel>& model() const { return model_; }
    void setModel(std::shared_ptr<WNBubbletModel> model);
    long appearenceStyle() const { return appearenceStyle_; }
    void setAppearenceStyle(long style) { appearenceStyle_ = style; }

    // The message in its font inside a box 10000 wide and 20 high.
    static ui::Size bulletSize(const PXBulletModel& model, ui::LineBreakMode mode);

    void updateConstraints() override;
    std::string className() const override { return "PXBulletItem"; }

private:
    void chooseIconAndBubble();
    bool isLargeStyle() const { return appearenceStyle_ == 1; }

    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::ImageView> bubbleView_;
    std::shared_ptr<PXBulletLabel> titleLabel_;
    std::shared_ptr<WNBubbletModel> model_;
    long appearenceStyle_ = 0;
};
