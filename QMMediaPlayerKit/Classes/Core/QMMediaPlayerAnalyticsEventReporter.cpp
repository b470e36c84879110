#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"

#include <fstream>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaRecordTimeHelper.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "platform/foundation/Bundle.h"

namespace {

using Parameters = foundation::PropertyList::Dictionary;

// The event list, read once; null when the resource is missing or unreadable.
const nlohmann::json& eventList() {
    static nlohmann::json list;
    static std::once_flag once;
    std::call_once(once, [] {
        auto path =
            foundation::Bundle::main().pathForResource(QMMediaPlayerAnalyticsEventReporter::kEventListResource, "json");
        if (!path) return;
        std::ifstream in(*path, std::ios::binary);
        list = nlohmann::json::parse(in, nullptr, false);
        if (list.is_discarded()) list = nullptr;
    });
    return list;
}

std::string vtype(const QMMediaPlayRequest& request) { return request.type == QMMediaStreamTypeVOD ? "vod" : "live"; }

void submit(const std::string& identifier, const std::string& nameIdentifier, Parameters parameters) {
    auto event = KJAnalyticsEvent::eventWithIdentifier(identifier, std::move(parameters));
    event->name = QMMediaPlayerAnalyticsEventReporter::eventNameWithIdentifier(nameIdentifier).value_or("");
    KJAnalytics::submitEvent(event);
}

void submitIdAndName(const char* identifier, const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request) return;
    submit(identifier, identifier, {{"id", request->identifier}, {"name", request->resourceName}});
}

}  // namespace

std::optional<std::string> QMMediaPlayerAnalyticsEventReporter::eventNameWithIdentifier(const std::string& identifier) {
    const auto& list = eventList();
    if (!list.is_array()) return std::nullopt;
    for (const auto& entry : list) {
        if (!entry.is_object() || entry.value("identifier", nlohmann::json()) != identifier) continue;
        auto name = entry.find("name");
        if (name != entry.end() && name->is_string()) return name->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

void QMMediaPlayerAnalyticsEventReporter::submitLoadToPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request) return;
    // The list names this event with a hyphen, the event carries an underscore.
    submit("mediaplayer::begin_loading", "mediaplayer::begin-loading",
           {{"id", request->identifier}, {"vtype", vtype(*request)}, {"name", request->resourceName}});
}

void QMMediaPlayerAnalyticsEventReporter::submitLoadToVodPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request) {
    submitIdAndName("mediaplayer::begin_vod_loading", request);
}

void QMMediaPlayerAnalyticsEventReporter::submitLoadToLivePlayEvent(
    const std::shared_ptr<QMMediaPlayRequest>& request) {
    submitIdAndName("mediaplayer::begin_live_loading", request);
}

void QMMediaPlayerAnalyticsEventReporter::submitLoadToStationPlayEvent(
    const std::shared_ptr<QMMediaPlayRequest>& request) {
    submitIdAndName("mediaplayer::begin_station_loading", request);
}

void QMMediaPlayerAnalyticsEventReporter::submitPlayFirstFrameEvent(
    const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request) return;
    submit("mediaplayer::finished-loading", "mediaplayer::finished-loading",
           {{"id", request->identifier}, {"vtype", vtype(*request)}, {"name", request->resourceName}});
}

void QMMediaPlayerAnalyticsEventReporter::submitRequestUrlErrorEvent(const std::optional<std::string>& error,
                                                                     const std::optional<std::string>& code) {
    if (!error) return;
    submit("mediaplayer::received-error", "mediaplayer::received-error",
           {{"error", *error}, {"code", code.value_or("")}});
}

void QMMediaPlayerAnalyticsEventReporter::submitCancelPlayEvent(const std::shared_ptr<QMMediaPlayRequest>& request) {
    const int64_t waited = QMMediaRecordTimeHelper::sharedInstance().getRecordEndTimeWithKey(kPlayBackTimeKey);
    if (waited == 0) return;
    const bool vod = request && request->type == QMMediaStreamTypeVOD;
    submit("mediaplayer::cancelled-loading-manually", "mediaplayer::cancelled-loading-manually",
           {{"waiting_time", std::to_string(waited)}, {"is_live", vod ? "false" : "true"}});
}

void QMMediaPlayerAnalyticsEventReporter::submitBulletInputEvent(const std::shared_ptr<QMMediaPlayRequest>& request) {
    if (!request) return;
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(
        "iosapp.match_detail_tap_input_barrage",
        Parameters{{"matchid", request->episodeid}, {"userId", request->uid.value_or("")}}));
}

void QMMediaPlayerAnalyticsEventReporter::recordCancelPlayEventStartTime() {
    QMMediaRecordTimeHelper::sharedInstance().recordStartTimeWithKey(kPlayBackTimeKey);
}
