#include "Classes/Data/Squads/WNFootballSquadsView.h"

#include <regex>

#include "Classes/Data/Squads/WNSquadsPlayer.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace {

// A marker's spot: x in w from the pitch's left edge (the right half is
// measured from the right edge, as the design does), and y as the distance
// of the bottom edge from the pitch's bottom (Bottom) or of the top edge
// from its top plus whole marker heights (Top).
enum class Edge { Bottom, Top };
struct Spot {
    double x;
    Edge edge;
    double distance;
    int markerHeights = 0;
};
constexpr Spot b(double x, double n) { return {x, Edge::Bottom, n}; }
constexpr Spot t(double x, double n, int heights = 0) { return {x, Edge::Top, n, heights}; }

using Layout = std::array<Spot, 10>;  // markers 2 to 11

const std::array<Layout, 17> kLayouts{{
    {b(208, 48), b(113.5, 48), b(19, 48), t(208, 83, 1), t(163.5, 168), t(63.5, 168), t(19, 83, 1), t(208, 52),
     t(113.5, 52), t(19, 52)},
    {b(208, 48), b(113.5, 48), b(19, 48), t(208, 121), b(163, 120), t(113.5, 99), b(64, 120), t(19, 121), t(163, 36),
     t(64, 36)},
    {b(208, 72), b(163, 43), b(64, 43), b(19, 72), t(181, 132), t(113.5, 132), t(46, 132), t(208, 50), t(113.5, 50),
     t(19, 50)},
    {b(208, 72), b(163, 39), b(64, 39), b(19, 72), t(208, 122), t(163, 168), t(64, 168), t(19, 122), t(172, 54),
     t(55, 54)},
    {b(208, 72), b(163, 39), b(64, 39), b(19, 72), t(208, 114), t(163, 168), t(113.5, 114), t(64, 168), t(19, 114),
     t(113.5, 36)},
    {b(208, 92), b(178, 52), b(113.5, 52), b(49, 52), b(19, 92), t(163, 117), t(64, 117), t(208, 48), t(113.5, 48),
     t(19, 48)},
    {b(219, 92), b(178, 52), b(113.5, 52), b(49, 52), b(8, 92), t(208, 113), t(113.5, 113), t(19, 113), t(163, 47),
     t(64, 47)},
    {b(219, 87), b(179, 46), b(113.5, 46), b(48, 46), b(8, 87), t(19, 113), t(163, 157), t(64, 157), t(208, 113),
     t(113.5, 33)},
    {b(208.5, 49), b(113.5, 49), b(18.5, 49), t(208, 123), b(163, 116), b(64, 116), t(19, 123), t(113.5, 75),
     t(163, 37), t(64, 37)},
    {b(208, 73), b(163, 44), b(64, 44), b(19, 73), t(113.5, 176), t(173, 111), t(54, 111), t(208, 48), t(113.5, 48),
     t(19, 48)},
    {b(208, 72), b(163, 43), b(64, 43), b(19, 72), b(113.5, 107), t(208, 111), t(113.5, 111), t(19, 111), t(173, 48),
     t(54, 48)},
    {b(208, 72), b(163, 43), b(64, 43), b(19, 72), b(113.5, 111), t(208, 81), t(163, 111), t(64, 111), t(19, 81),
     t(113.5, 24)},
    {b(208, 72), b(161, 44), b(66, 44), b(19, 72), t(173, 78, 2), t(54, 78, 2), t(173, 52, 1), t(54, 52, 1), t(173, 26),
     t(54, 26)},
    {b(208, 72), b(161, 44), b(66, 44), b(19, 72), t(173, 158), t(54, 158), t(208, 90), t(113.5, 90), t(19, 90),
     t(113.5, 24)},
    {b(208, 72), b(163, 43), b(64, 43), b(19, 72), t(208, 132), t(113.5, 132), t(19, 132), t(113.5, 79), t(173, 24),
     t(54, 24)},
    {b(208, 72), b(161, 44), b(66, 44), b(19, 72), t(181, 94, 1), t(113.5, 94, 1), t(46, 94, 1), t(173, 82), t(54, 82),
     t(113.5, 25)},
    {b(208, 72.5), b(163, 40), b(64, 40), b(19, 72.5), t(208, 121), t(163, 167), t(64, 167), t(19, 121),
     t(113.5, 39, 1), t(113.5, 23)},
}};

}  // namespace

const std::vector<std::string>& WNFootballSquadsView::formationArray() {
    static const std::vector<std::string> keys{"343",  "352",  "433",  "442",  "451",  "523",  "532",  "541", "3412",
                                               "4123", "4132", "4141", "4222", "4231", "4312", "4321", "4411"};
    return keys;
}

WNFootballSquadsView::WNFootballSquadsView(const ui::Rect& frame) {
    setFrame(frame);
    setClipsToBounds(true);
    backgroudView_ = ui::make<ui::ImageView>();
    backgroudView_->setFrame(bounds());
    backgroudView_->setContentMode(ui::ContentMode::ScaleToFill);
    backgroudView_->setUserInteractionEnabled(true);
    backgroudView_->setClipsToBounds(true);
    backgroudView_->setImage(ui::Image::named("image_football_stadium"));
    addSubview(backgroudView_);
    double badge = ui::hScale(50);
    teamBadge_ = ui::make<ui::ImageView>();
    teamBadge_->setFrame({(frame.width() - badge) / 2, (frame.height() - badge) / 2, badge, badge});
    teamBadge_->setBackgroundColor(ui::Color::clearColor());
    teamBadge_->setContentMode(ui::ContentMode::ScaleAspectFit);
    teamBadge_->setAlpha(0.35);
    backgroudView_->addSubview(teamBadge_);
    formationLabel_ = ui::make<ui::Label>();
    formationLabel_->setFrame({ui::wScale(10), ui::wScale(10), ui::wScale(254) - 2 * ui::wScale(10), 13});
    formationLabel_->setFont(ui::Font::boldSystemFont(11));
    formationLabel_->setNumberOfLines(2);
    formationLabel_->setBackgroundColor(ui::Color::clearColor());
    formationLabel_->setTextColor(ui::Color::whiteColor());
    formationLabel_->setTextAlignment(ui::TextAlignment::Left);
    backgroudView_->addSubview(formationLabel_);
    viewWidth_ = ui::wScale(254);
    viewHeight_ = ui::hScale(359);
    plaerOneHeight_ = ui::wScale(2) + 39;
    playerWidth_ = ui::wScale(27);
    playerHeight_ = ui::wScale(2) + 51;
    players_[0] = ui::make<WNSquadsPlayer>(ui::Rect{
        (viewWidth_ - playerWidth_) / 2, viewHeight_ - ui::hScale(4) - plaerOneHeight_, playerWidth_, plaerOneHeight_});
    players_[0]->nameNotFoldLine();
    for (size_t i = 1; i < kMarkerCount; ++i)
        players_[i] = ui::make<WNSquadsPlayer>(ui::Rect{0, 0, playerWidth_, playerHeight_});
    for (const auto& marker : players_) backgroudView_->addSubview(marker);
}

std::string WNFootballSquadsView::stringFilter(const std::string& text) {
    static const std::regex others("[^1-5]");
    return std::regex_replace(text, others, "");
}

size_t WNFootballSquadsView::getIndexFromArray(const std::string& key) {
    const auto& keys = formationArray();
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == key) return i;
    return kDefaultFormation;
}

void WNFootballSquadsView::loadFormationWithString(const std::optional<std::string>& formation) {
    size_t index = formation && !formation->empty() ? getIndexFromArray(stringFilter(*formation)) : kDefaultFormation;
    loadFormationText(index == kDefaultFormation ? std::string(kDefaultFormationText) : *formation);
    loadLayout(index);
}

void WNFootballSquadsView::loadLayout(size_t index) {
    formationKey_ = formationArray()[index];
    const Layout& layout = kLayouts[index];
    for (size_t i = 0; i < layout.size(); ++i) {
        const Spot& spot = layout[i];
        // A spot right of the centre is (227 - x) w from the right edge, which
        // comes to x w from the left: one formula serves both halves.
        double x = ui::wScale(spot.x);
        double y = spot.edge == Edge::Bottom ? viewHeight_ - playerHeight_ - ui::hScale(spot.distance)
                                             : ui::hScale(spot.distance) + spot.markerHeights * playerHeight_;
        addPlayerFrame(*players_[i + 1], x, y);
    }
}

void WNFootballSquadsView::addPlayerFrame(WNSquadsPlayer& marker, double x, double y) {
    ui::Rect frame = marker.frame();
    marker.setFrame({x, y, frame.width(), frame.height()});
}

void WNFootballSquadsView::loadFormationPlayer(const std::vector<std::shared_ptr<Player>>& players) {
    for (size_t i = 0; i < kMarkerCount; ++i) players_[i]->loadPlayerData(i < players.size() ? players[i] : nullptr);
}

void WNFootballSquadsView::loadTeamBadgePicture(const std::string& url) {
    UIImageViewWNWebCache::wn_setImageWithURL(teamBadge_, url, nullptr);
}

void WNFootballSquadsView::hidePlayers() {
    for (const auto& marker : players_) marker->setHidden(true);
    formationLabel_->setHidden(true);
}

void WNFootballSquadsView::showPlayers() {
    for (const auto& marker : players_) marker->setHidden(false);
    formationLabel_->setHidden(false);
}

void WNFootballSquadsView::loadFormationText(const std::string& text) { formationLabel_->setText(text); }
