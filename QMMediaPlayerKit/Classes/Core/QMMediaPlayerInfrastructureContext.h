#pragma once
#include <memory>

class QMMediaPlayerConfiguration;

// The player kit's process-wide context: the registered settings and the
// kit's start.
class QMMediaPlayerInfrastructureContext {
public:
    // Keeps the configuration as the kit's settings and starts the kit (and
    // with it the media engine on the configured application id and port).
    static void registerApplicationWithConfiguration(std::shared_ptr<QMMediaPlayerConfiguration> configuration);
    // The registered configuration itself; null before registration.
    static std::shared_ptr<QMMediaPlayerConfiguration> settings();
    static bool isStarted();
    static void resetForTesting();
};
