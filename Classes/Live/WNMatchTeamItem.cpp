#include "Classes/Live/WNMatchTeamItem.h"

#include <algorithm>
#include <string>

#include "Classes/Helpers/Views/ImageLoader.h"
#include "NetworkService/Model/Team.h"
#include "platform/ui/Color.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

WNMatchTeamItem::WNMatchTeamItem(const ui::Rect& frame) : ui::Button(frame) {
    titleLabel()->setTextAlignment(ui::TextAlignment::Center);
    setTitleColor(ui::Color::lightGrayColor());
}

void WNMatchTeamItem::setTeam(std::shared_ptr<Team> team) {
    team_ = std::move(team);
    setTitle(team_ ? team_->teamName() : std::string());
    setImage(nullptr);
    if (!team_ || team_->teamlogo().empty()) return;
    std::string url = team_->teamlogo();
    std::weak_ptr<ui::View> weakSelf = weak_from_this();
    ImageLoader::shared().loadImage(
        url, 0, [weakSelf, url](const std::shared_ptr<ui::Image>& image, const std::string&, auto, const std::string&) {
            auto self = std::static_pointer_cast<WNMatchTeamItem>(weakSelf.lock());
            // A button given another team meanwhile keeps that team's logo.
            if (!self || !image || !self->team_ || self->team_->teamlogo() != url) return;
            self->setImage(image);
        });
}

void WNMatchTeamItem::layoutSubviews() {
    ui::Button::layoutSubviews();
    ui::Size size = bounds().size;
    double titleHeight = std::min(kTitleHeight, size.height);
    imageView()->setFrame({0, 0, size.width, size.height - titleHeight});
    titleLabel()->setFrame({0, size.height - titleHeight, size.width, titleHeight});
}
