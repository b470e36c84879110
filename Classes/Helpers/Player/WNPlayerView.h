#pragma once
#include <memory>

#include "platform/ui/View.h"

// The white band that holds the player kit's view inside the news and topic
// detail pages: the player centred in it, a hairline under it. The band is
// hidden while it holds no player, and never owns the player's view: the
// host keeps the player and hands its view in and out.
class WNPlayerView : public ui::View {
public:
    WNPlayerView();
    ~WNPlayerView() override;

    // The band's height in points; the host sizes the band with it.
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }

    // Puts the view into the band and shows both.
    void showPlayerView(const std::shared_ptr<ui::View>& playerView);
    // Takes the player out (only when it is still in the band) and hides the band.
    void hidePlayerView();
    // Full screen lets the player fill the band; the host enlarges the band.
    void changeFullScreenMode(bool fullScreen);
    void addNormalConstrains();
    void addFullScreenConstraints();
    void updateConstraints() override;

    std::shared_ptr<ui::View> playerView() const { return playerView_.lock(); }
    void setPlayerView(const std::shared_ptr<ui::View>& view) { playerView_ = view; }
    std::shared_ptr<ui::View> bottomLine() const { return bottomLine_.lock(); }
    void setBottomLine(const std::shared_ptr<ui::View>& line) { bottomLine_ = line; }
    bool isShow() const { return isShow_; }

private:
    void initFrame();
    void layoutBottomLine();

    double height_ = 0;
    // Inset of the player from the band's left and right edges.
    double playerLeftMargin_ = 0;
    bool isShow_ = false;
    std::weak_ptr<ui::View> playerView_;
    std::weak_ptr<ui::View> bottomLine_;
};
