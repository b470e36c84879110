#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/VLT_Action.h"
#include "veltra_tracker_ios/src/VLT_Ver.h"
#include "veltra_tracker_ios/src/records/VideoPlay.h"

// One play of a video as the player kit fills it: descriptive fields and the
// play's steps, which accumulate until the facade reports them. Integers in
// step properties are written as decimal text. One thread at a time.
class VLT_VideoPlay {
public:
    using Dictionary = std::map<std::string, std::string>;
    using Text = veltra::TextArg;

    VLT_VideoPlay(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId = "");

    veltra::VideoPlay* mpvideoplay() { return &mvp_; }

    void setVideoId(Text id) { mvp_.videoId = id; }
    std::string getVideoId() const { return mvp_.videoId; }
    void setVideoLength(int32_t length) { mvp_.videoLength = length; }
    int32_t getVideoLength() const { return mvp_.videoLength; }
    void setUrl(Text url) { mvp_.url = url; }
    std::string getUrl() const { return mvp_.url; }
    void setFrom(Text from) { mvp_.from = from; }
    std::string getFrom() const { return mvp_.from; }
    void setPlayerVersion(Text version) { mvp_.playerVersion = version; }
    std::string getPlayerVersion() const { return mvp_.playerVersion; }
    void setStation(Text station) { mvp_.station = station; }
    std::string getStation() const { return mvp_.station; }
    void setLiveId(Text liveId) { mvp_.liveId = liveId; }
    std::string getLiveId() const { return mvp_.liveId; }
    void setPlayType(int32_t type) { mvp_.type = type; }
    int32_t getPlayType() const { return mvp_.type; }
    std::string getType() const;
    void setBitStream(Text name) { mvp_.bitStream = name; }
    void setBitStreamwithStr(Text name) { mvp_.bitStream = name; }
    void setBitStreamwithType(int32_t code);
    std::string getBitStream() const { return mvp_.bitStream; }
    void setUserType(int32_t code) { mvp_.userType = code; }
    std::string getUserType() const;
    void setNetworkModel(int32_t code) { mvp_.networkModel = code; }
    std::string getNetworkModel() const;
    void setCaller(Text caller) { mvp_.caller = caller; }
    std::string getCaller() const { return mvp_.caller; }

    std::string getId() const { return mvp_.id; }
    std::string getAppId() const { return mvp_.appId; }
    std::string getAppRunId() const { return mvp_.appRunId; }
    std::string getWidgetId() const { return mvp_.widgetId; }
    int64_t getCurTime() const { return mvp_.timestamp; }
    std::string getAppVersion() const;

    void addPropwithStr(Text name, Text value);
    void addPropwithEnum(int32_t code, Text value);
    Dictionary getProps() const { return mvp_.props; }
    std::vector<VLT_Action> getActs() const { return VLT_Action::snapshots(mvp_.acts); }

    void launch() { step("launch"); }
    void startInit() { step("start_init"); }
    void endInit() { step("end_Init"); }
    void startUserCenter() { step("start_user_center"); }
    void endUserCenter() { step("end_user_center"); }
    void startTheatreChain() { step("start_theatre_chain"); }
    void endTheatreChain() { step("end_theatre_chain"); }
    void startAD() { step("start_ad"); }
    void endAD() { step("end_ad"); }
    void startMediaSource() { step("start_media_source"); }
    void endMediaSource() { step("end_media_source"); }
    void startGslb() { step("start_gslb"); }
    void endGslb() { step("end_gslb"); }
    void startCload() { step("start_cload"); }
    void endCload() { step("end_cload"); }
    void startPlay(int32_t startType);
    void switchBitStreamwithType(int32_t code);
    void switchBitStreamwithStr(Text name);
    void switchStation(Text stationId);
    void switchNetworkModel(int32_t code);
    void sendHeartbeat(int32_t prg, int32_t interval);
    void moveTo(int32_t from, int32_t to, int32_t operation);
    void beginBuffer(int32_t prg, int32_t cause);
    void endBuffer() { step("endBuffer"); }
    void cancel(int32_t prg) { progressStep("cancel", prg); }
    void finish() { step("finish"); }
    void failedwithCause(int32_t prg, int32_t cause);
    void failedwithStr(int32_t prg, Text cause);
    void failedwithCauseErr(int32_t prg, int32_t cause, Text errMsg);
    void failedwithStrErr(int32_t prg, Text cause, Text errMsg);
    void pause(int32_t prg) { progressStep("pause", prg); }
    void resume(int32_t prg) { progressStep("resume", prg); }
    void addAction(int32_t prg, Text name, int32_t duration);
    void addAction(int32_t prg, Text name, int32_t duration, const Dictionary& props);
    void startPhase(Text name) { step("ext_start_" + name.str()); }
    void endPhase(Text name) { step("ext_end_" + name.str()); }

private:
    veltra::Action& step(const std::string& name);
    veltra::Action& progressStep(const std::string& name, int32_t prg);
    // "failed" with prg, the cause when there is one and a non-empty message.
    void failed(int32_t prg, const std::optional<std::string>& cause, const std::string& errMsg);

    veltra::VideoPlay mvp_;
};
