#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMAbstractMediaStreamProvider.h"

// Hands the scheduling URL to the media engine and plays the engine's local
// address. A load waits for the engine's answer on the calling thread.
class QMZentoRVNStreamProviderImplementation : public QMAbstractMediaStreamProvider {
public:
    static std::shared_ptr<QMZentoRVNStreamProviderImplementation> provider();

    // A failed exchange with the engine (its local codes below 0, or an
    // answer without a play URL) completes with the error and no item.
    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>& parameter,
                                      const Completion& completion) override;
    // Stops the stream of this provider's last load, never another
    // player's; blocks until the engine's local server answers the stop.
    void cancelTasks() override;

private:
    std::mutex mutex_;
    std::optional<std::string> loadedSchedulingURL_;
};
