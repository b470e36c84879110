#include "QMMediaPlayerKit/Classes/Core/QMMediaApiStatus.h"

#include <memory>
#include <mutex>

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsApiStatus.h"

namespace {

std::mutex receiverMutex;
QMMediaApiStatusReporter::Receiver& receiver() {
    static QMMediaApiStatusReporter::Receiver instance;
    return instance;
}

void submitToRegistry(const QMMediaApiStatus& status) {
    auto record = std::make_shared<KJAnalyticsApiStatus>(status.name.value_or(""));
    record->consumingTimeIntervalInMilliseconds = status.consumingTimeIntervalInMilliseconds;
    record->returnCode = static_cast<int32_t>(status.returnCode);
    record->responseSize = status.responseSize;
    record->resultType = status.resultType;
    KJAnalytics::submitAPIStatus(record);
}

}  // namespace

void QMMediaApiStatusReporter::setReceiver(Receiver value) {
    std::lock_guard lock(receiverMutex);
    receiver() = std::move(value);
}

void QMMediaApiStatusReporter::submitAPIStatus(const QMMediaApiStatus& status) {
    Receiver current;
    {
        std::lock_guard lock(receiverMutex);
        current = receiver();
    }
    if (current)
        current(status);
    else
        submitToRegistry(status);
}
