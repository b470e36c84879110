#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class Player;
class WNSquadsPlayer;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One team's starting eleven on a pitch: the badge faint in the middle, the
// formation text at the top left, and eleven markers at the spots of the
// formation (the goalkeeper at the bottom, the forwards at the top). Any
// formation it does not know is drawn as 4-4-2.
class WNFootballSquadsView : public ui::View {
public:
    static constexpr size_t kMarkerCount = 11;
    static constexpr size_t kDefaultFormation = 3;  // "442"
    static constexpr const char* kDefaultFormationText = "4-4-2";

    explicit WNFootballSquadsView(const ui::Rect& frame);

    // Chooses the layout by the digits 1-5 of the text and shows the text.
    void loadFormationWithString(const std::optional<std::string>& formation);
    // Player i on marker i + 1; markers without a player are cleared.
    void loadFormationPlayer(const std::vector<std::shared_ptr<Player>>& players);
    void loadTeamBadgePicture(const std::string& url);
    void hidePlayers();
    void showPlayers();
    void loadFormationText(const std::string& text);

    static const std::vector<std::string>& formationArray();
    // The formation key of a text: its digits 1 to 5.
    static std::string stringFilter(const std::string& text);
    // Index of the key in formationArray, or the 4-4-2 index.
    static size_t getIndexFromArray(const std::string& key);

    const std::string& formationKey() const { return formationKey_; }
    const std::shared_ptr<ui::Label>& formationLabel() const { return formationLabel_; }
    const std::shared_ptr<ui::ImageView>& teamBadge() const { return teamBadge_; }
    const std::shared_ptr<ui::ImageView>& backgroudView() const { return backgroudView_; }
    // Marker 1 (the goalkeeper) is players()[0].
    const std::array<std::shared_ptr<WNSquadsPlayer>, kMarkerCount>& players() const { return players_; }
    std::string className() const override { return "WNFootballSquadsView"; }

private:
    void loadLayout(size_t index);
    void addPlayerFrame(WNSquadsPlayer& marker, double x, double y);

    double viewWidth_, viewHeight_, plaerOneHeight_, playerWidth_, playerHeight_;
    std::string formationKey_;
    std::shared_ptr<ui::ImageView> backgroudView_;
    std::shared_ptr<ui::Label> formationLabel_;
    std::shared_ptr<ui::ImageView> teamBadge_;
    std::array<std::shared_ptr<WNSquadsPlayer>, kMarkerCount> players_;
};
