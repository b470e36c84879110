#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"

#include <mutex>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"

namespace {

struct Context {
    std::mutex mutex;
    std::shared_ptr<QMMediaPlayerConfiguration> settings;
    bool started = false;
};

Context& context() {
    static Context instance;
    return instance;
}

}  // namespace

void QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(
    std::shared_ptr<QMMediaPlayerConfiguration> configuration) {
    std::lock_guard lock(context().mutex);
    context().settings = std::move(configuration);
    // The media engine joins here once it exists; until then the kit counts
    // as started with its settings in place.
    context().started = context().settings != nullptr;
}

std::shared_ptr<QMMediaPlayerConfiguration> QMMediaPlayerInfrastructureContext::settings() {
    std::lock_guard lock(context().mutex);
    return context().settings;
}

bool QMMediaPlayerInfrastructureContext::isStarted() {
    std::lock_guard lock(context().mutex);
    return context().started;
}

void QMMediaPlayerInfrastructureContext::resetForTesting() {
    std::lock_guard lock(context().mutex);
    context().settings.reset();
    context().started = false;
}
