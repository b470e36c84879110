#pragma once
#include <memory>
#include <optional>
#include <string>

class Match;
class QMMediaPlayRequest;

// What the "详情" tab asks of its match page.
class WNLiveActionViewControllerDelegate {
public:
    // The match started (kStateStarted), ended (kStateEnded) or nothing new
    // happened (kStateUnchanged) at the tab's last status check.
    static constexpr unsigned kStateStarted = 0;
    static constexpr unsigned kStateEnded = 1;
    static constexpr unsigned kStateUnchanged = 2;

    virtual ~WNLiveActionViewControllerDelegate() = default;
    // The user picked a play source in the tab.
    virtual void actionViewStartToPlayWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request) {}
    // The stream in play, so that the tab marks its source.
    virtual std::optional<std::string> actionViewGetCurrentPlayerId() { return std::nullopt; }
    virtual void actionViewMatchStateDidChange(const std::shared_ptr<Match>& match, unsigned state) {}
};
