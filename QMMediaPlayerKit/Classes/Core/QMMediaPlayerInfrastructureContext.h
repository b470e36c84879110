#pragma once
#include <memory>
#include <optional>
#include <string>

class QMCloudService;
class QMMediaPlayerConfiguration;

// The player kit's process-wide context: the registered settings, the media
// engine it started, and the work done each time the application becomes
// active (old daily logs pruned, the engine re-activated).
class QMMediaPlayerInfrastructureContext {
public:
    // Keeps the configuration (the caller's own object) as the kit's
    // settings, starts the media engine and installs the activation
    // observer. A second registration replaces the settings but keeps the
    // running engine and the one observer.
    static void registerApplicationWithConfiguration(std::shared_ptr<QMMediaPlayerConfiguration> configuration);
    // The registered configuration itself; null before registration. After
    // registration it changes only through the two calls below.
    static std::shared_ptr<const QMMediaPlayerConfiguration> settings();
    // The user of later stream requests: the signed-in user's token and id,
    // both "" when signed out. Nothing before registration.
    static void setSignedInUser(const std::string& token, const std::string& uid);
    // Whether later stream requests go to production rather than staging.
    static void setRelease(bool isRelease);
    static std::string applicationIdentifier();
    static std::shared_ptr<QMCloudService> cloudService();
    // 0 when the engine did not start.
    static int rvnVersionNumber();
    // True while the engine runs with a known local port.
    static bool isCloudServiceReady();
    // The local port of the running engine; 0 when none.
    static int cloudServicePort();
    // The engine's support session number; nullopt when the local request fails.
    static std::optional<std::string> supportUrl();
    static std::optional<std::string> supportUrlWithContactNumber(const std::string& contact);
    // The engine's state URL of the current stream, with "&gslb=1".
    static std::string stateUrl();
    // The activation work: prune old daily logs, re-activate the engine.
    static void applicationDidBecomeActive();
    // Stops the engine (at application termination); the context stays.
    // The players' asks of the engine are cancelled first: those queued are
    // dropped and the one in flight ends at once, failed as cancelled.
    static void shutdown();
    // Stops the engine and forgets everything (tests).
    static void resetForTesting();
};
