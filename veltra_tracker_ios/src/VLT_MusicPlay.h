#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "veltra_tracker_ios/src/TextArg.h"
#include "veltra_tracker_ios/src/VLT_Action.h"
#include "veltra_tracker_ios/src/VLT_Ver.h"
#include "veltra_tracker_ios/src/records/MusicPlay.h"

// One play of a song or a station as the player fills it. Unlike a video
// play, every coded step property is added even when its code has no text.
// One thread at a time.
class VLT_MusicPlay {
public:
    using Dictionary = std::map<std::string, std::string>;
    using Text = veltra::TextArg;

    VLT_MusicPlay(Text appId, Text runId, const VLT_Ver& appVersion, Text widgetId = "");

    veltra::MusicPlay* mpMusicPlay() { return &mmp_; }

    void setSongId(Text id) { mmp_.songId = id; }
    std::string getSongId() const { return mmp_.songId; }
    bool getSongIdReported() const { return mmp_.songIdReported; }
    void setAlbumId(Text id) { mmp_.albumId = id; }
    std::string getAlbumId() const { return mmp_.albumId; }
    void setMusicLength(int32_t length) { mmp_.musicLength = length; }
    int32_t getMusicLength() const { return mmp_.musicLength; }
    void setBitStream(Text name) { mmp_.bitStream = name; }
    std::string getBitStream() const { return mmp_.bitStream; }
    void setFrom(Text from) { mmp_.from = from; }
    std::string getFrom() const { return mmp_.from; }
    void setStation(Text station) { mmp_.station = station; }
    std::string getStation() const { return mmp_.station; }
    void setNetworkModel(int32_t code) { mmp_.nwModel = code; }
    int32_t getNetworkModel() const { return mmp_.nwModel; }
    // The play before this one, known by its play id.
    void setPreMusic(const VLT_MusicPlay& previous) { mmp_.preMusicId = previous.mmp_.id; }
    std::string getPreMusicId() const { return mmp_.preMusicId; }

    std::string getId() const { return mmp_.id; }
    std::string getAppId() const { return mmp_.appId; }
    std::string getAppRunId() const { return mmp_.appRunId; }
    std::string getAppVersion() const;
    int64_t getCurTime() const { return mmp_.timestamp; }

    void setPlayMode(int32_t code);
    void addPropwithStr(Text name, Text value);
    void addPropwitEnum(int32_t code, Text value);
    Dictionary getProps() const { return mmp_.props; }
    std::vector<VLT_Action> getActs() const { return VLT_Action::snapshots(mmp_.acts); }

    void launch() { step("launch"); }
    void startInit() { step("start_init"); }
    void endInit() { step("end_init"); }
    void startLoad() { step("start_load"); }
    void endLoad() { step("end_load"); }
    void startPlay() { step("start_play"); }
    void switchBitStream(Text name) { step("switch_bit_stream").addProp("bitstream", name); }
    void switchStation(Text stationId) { step("switch_station").addProp("stationId", stationId); }
    void switchNetworkModel(int32_t code);
    void switchPlayMode(int32_t code);
    void moveTo(int32_t from, int32_t to);
    void beginBuffer(int32_t prg, int32_t cause);
    void endBuffer() { step("end_buffer"); }
    void cancel(int32_t prg) { progressStep("cancel", prg); }
    void finish() { step("finish"); }
    void failed(int32_t prg, Text errMsg) { progressStep("failed", prg).addProp("errMsg", errMsg); }
    void pause(int32_t prg) { progressStep("pause", prg); }
    void resume(int32_t prg) { progressStep("resume", prg); }
    void addAction(int32_t prg, Text name, int32_t duration);
    void addAction(int32_t prg, Text name, int32_t duration, const Dictionary& props);

private:
    veltra::Action& step(const std::string& name);
    veltra::Action& progressStep(const std::string& name, int32_t prg);

    veltra::MusicPlay mmp_;
};
