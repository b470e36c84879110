#pragma once
#include <optional>
#include <string>

// What the support view asks of its owner.
class WNLiveUpDownViewDelegate {
public:
    virtual ~WNLiveUpDownViewDelegate() = default;
    // The user tapped a team's support button; teamId is the team's id as text.
    virtual void liveUpDownViewLikeAction(const std::string& teamId) = 0;
    // The team this device supported in that match, or none.
    virtual std::optional<std::string> readLikeDateWithMatchId(const std::string& matchId) = 0;
};
