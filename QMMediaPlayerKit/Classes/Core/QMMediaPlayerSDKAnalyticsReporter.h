#pragma once
#include <memory>
#include <mutex>

class QMMediaPlayerBigDataConfiguration;

// Sends the player's playback reports through the playback tracker once a
// report configuration has been registered.
class QMMediaPlayerSDKAnalyticsReporter {
public:
    static QMMediaPlayerSDKAnalyticsReporter& sharedReporter();

    // Keeps a non-null configuration and switches tracker reporting on; null is ignored.
    void registerWithBigDataConfiguration(std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration);
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration() const;
    bool isReportingEnabled() const;
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration_;
};
