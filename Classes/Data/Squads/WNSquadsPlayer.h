#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

class Player;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One player on the pitch: a round head picture with the name under it.
class WNSquadsPlayer : public ui::View {
public:
    explicit WNSquadsPlayer(const ui::Rect& frame);

    // Null clears the marker: the placeholder head, no name.
    void loadPlayerData(const std::shared_ptr<Player>& player);
    // The name on one wide line (the goalkeeper's, at the pitch's bottom).
    void nameNotFoldLine();

    const std::shared_ptr<ui::ImageView>& headPicture() const { return headPicture_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    std::string className() const override { return "WNSquadsPlayer"; }

private:
    std::shared_ptr<ui::ImageView> headPicture_;
    std::shared_ptr<ui::Label> nameLabel_;
};
