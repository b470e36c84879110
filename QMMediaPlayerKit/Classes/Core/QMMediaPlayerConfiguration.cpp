#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"

#include "platform/foundation/Sandbox.h"

QMMediaPlayerConfiguration::QMMediaPlayerConfiguration()
    : logDirectory(foundation::Sandbox::temporaryDirectory().string()) {}
