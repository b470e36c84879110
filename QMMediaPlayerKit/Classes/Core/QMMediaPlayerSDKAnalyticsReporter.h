#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QMMediaPlayerBigDataConfiguration;
struct QMMediaPlayerSDKEventDetails;
class VLT_VideoPlay;

// Sends the player's playback reports through the playback tracker once a
// report configuration has been registered: one video-play record per play,
// grown step by step and handed whole to the tracker after each step.
class QMMediaPlayerSDKAnalyticsReporter {
public:
    static QMMediaPlayerSDKAnalyticsReporter& sharedReporter();

    // Keeps a non-null configuration (replacing an earlier one) and starts
    // the tracker; null is ignored.
    void registerWithBigDataConfiguration(std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration);
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> shareAppConfiguration() const;
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration() const { return shareAppConfiguration(); }
    bool isReportingEnabled() const;

    // A new record for the next play; the previous one is dropped.
    void creatVideoPlay();
    // The current record's id; nullopt without a record.
    std::optional<std::string> getPlayId() const;
    // "wifi", "3g", or "none" without a connection.
    static std::string getCurrentNetStatus();
    // Copies the snapshot into the current record.
    void equipmentVideoPlay(const QMMediaPlayerSDKEventDetails& details);

    void reportWillInitialize(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidBeginToPlayWithDetails(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidBecomeBlockedWithDetails(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidFinishBlockedWithDetails(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidToggleSwitchStreamQualityWithDetails(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidFireHeartbeatWithPlayDuration(double seconds, const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidFinishPlayWithDetails(const QMMediaPlayerSDKEventDetails& details);
    void reportPlayerDidInterruptWithDetails(const QMMediaPlayerSDKEventDetails& details);

    void resetForTesting();

private:
    // Copies the details in, runs the step and hands the record to the
    // tracker; nothing without a configuration or a record.
    template <class Step>
    void report(const QMMediaPlayerSDKEventDetails& details, Step step);
    void equipLocked(const QMMediaPlayerSDKEventDetails& details);

    mutable std::mutex mutex_;
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration_;
    std::shared_ptr<VLT_VideoPlay> videoPlay_;
};
