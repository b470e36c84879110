#pragma once
#include <memory>

class QMMediaPlayer;

// What the player needs of the view its picture shows in. The player kit's
// view implements it, so the player knows no view class.
class QMMediaPlayerDisplay {
public:
    virtual ~QMMediaPlayerDisplay() = default;

    // The player showing in this display; held weakly by the display.
    virtual void setPlayer(const std::shared_ptr<QMMediaPlayer>& player) = 0;
    // The player's AV player has a new item that can be shown.
    virtual void prepareToDisplay() = 0;
};
