// The play statistics a signed-in user's plays send to the user-actions
// interface: begun, pause, play again, end, every five minutes, invalidated.
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Timer.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/UrlCoding.h"

namespace {

struct CallerIdentity {
    long caller;
    const char* actionCode;
};

std::optional<CallerIdentity> callerIdentity(const std::string& bundleIdentifier) {
    if (bundleIdentifier == "com.korvanta.ludovex") return CallerIdentity{1003, "vplay_mobile_ios"};
    // Our own tablet build counts as the tablet application, as it does for
    // the stream scheduler's terminal and caller.
    if (QMMediaStreamSchedulingMetadataFetcher::isTabletBundleIdentifier(bundleIdentifier))
        return CallerIdentity{1014, "vplay_ipad"};
    return std::nullopt;
}

// Fire and forget: nothing in the player waits for the answer.
void send(const std::string& url) {
    static net::HttpSession session;
    static std::once_flag configured;
    std::call_once(configured, [] {
        session.setResponseSerializer(net::HttpResponseSerializer::data());
        session.setCompletionQueue([](std::function<void()> work) { work(); });
    });
    net::HttpRequest request;
    request.url = url;
    request.timeoutInterval = 10;
    request.cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
    session.dataTask(request, [](const net::HttpTaskPtr&, const net::HttpResult&) {});
}

}  // namespace

std::optional<std::string> QMMediaPlayer::statisticsURL(const std::string& bundleIdentifier, int type,
                                                        const QMMediaPlayerItem& item, const std::string& uid) {
    const auto identity = callerIdentity(bundleIdentifier);
    if (!identity || item.streamID().empty() || item.type() == 0 || uid.empty()) return std::nullopt;
    // Ids and the user id come from the service and the account: escaped,
    // they cannot add or replace a parameter.
    const net::HttpParameters query = {
        {"caller", std::to_string(identity->caller)},
        {"id", item.streamID()},
        {"isLive", item.type() == QMMediaStreamTypeVOD ? "false" : "true"},
        {"type", std::to_string(type)},
        {"uid", uid},
        {"_method", "POST"},
        {"actionCode", identity->actionCode},
    };
    return net::ServiceHosts::shared().get(net::ServiceHost::User) + "/user/v1/actions/play?" +
           net::UrlCoding::queryString(query);
}

void QMMediaPlayer::submitPlayerStatisticsWithType(int type, const std::shared_ptr<QMMediaPlayerItem>& item,
                                                   const std::string& uid) {
    if (!item) return;
    if (auto url = statisticsURL(foundation::Bundle::main().bundleIdentifier(), type, *item, uid)) send(*url);
}

void QMMediaPlayer::startToStatisticHeartBeatTimerWithItem(const std::shared_ptr<QMMediaPlayerItem>& item,
                                                           const std::string& uid) {
    if (!item || !statisticsURL(foundation::Bundle::main().bundleIdentifier(), 5, *item, uid)) return;
    invalidateStatisticHeartbeatTimer();
    std::weak_ptr<QMMediaPlayer> weak = weak_from_this();
    fiveMinuteTimer_ = foundation::Timer::scheduled(kStatisticInterval, true, [weak, item, uid](foundation::Timer&) {
        auto player = weak.lock();
        // A paused play is not being watched.
        if (player && player->currentPlayState() != QMMediaPlayerStatePaused)
            player->submitPlayerStatisticsWithType(5, item, uid);
    });
}

void QMMediaPlayer::invalidateStatisticHeartbeatTimer() {
    if (fiveMinuteTimer_) fiveMinuteTimer_->invalidate();
    fiveMinuteTimer_.reset();
}

bool QMMediaPlayer::hasStatisticHeartbeatTimer() const { return fiveMinuteTimer_ && fiveMinuteTimer_->isValid(); }
