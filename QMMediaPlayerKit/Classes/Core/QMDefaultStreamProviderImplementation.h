#pragma once
#include "QMMediaPlayerKit/Classes/Core/QMAbstractMediaStreamProvider.h"

// Plays the scheduling URL itself, without the media engine (while the video
// is shown on an external screen).
class QMDefaultStreamProviderImplementation : public QMAbstractMediaStreamProvider {
public:
    static std::shared_ptr<QMDefaultStreamProviderImplementation> provider();

    void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                      const std::optional<std::string>& parameter,
                                      const Completion& completion) override;
    void cancelTasks() override;
};
