#include "QMMediaPlayerKit/Classes/Core/QMMediaApiStatus.h"

#include <mutex>

namespace {

std::mutex receiverMutex;
QMMediaApiStatusReporter::Receiver& receiver() {
    static QMMediaApiStatusReporter::Receiver instance;
    return instance;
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
    if (current) current(status);
}
