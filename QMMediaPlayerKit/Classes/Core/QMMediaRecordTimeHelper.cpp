#include "QMMediaPlayerKit/Classes/Core/QMMediaRecordTimeHelper.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/Date.h"

namespace {

std::string nowText() {
    char text[64];
    std::snprintf(text, sizeof text, "%f", foundation::Date::now().secondsSince1970);
    return text;
}

}  // namespace

int64_t TimeModel::calculationTimeInterval() const {
    if (!startTimeString || !stopTimeString) return 0;
    const double start = std::strtod(startTimeString->c_str(), nullptr);
    const double stop = std::strtod(stopTimeString->c_str(), nullptr);
    return static_cast<int64_t>((stop - start) * 1000);
}

QMMediaRecordTimeHelper& QMMediaRecordTimeHelper::sharedInstance() {
    static QMMediaRecordTimeHelper helper;
    return helper;
}

void QMMediaRecordTimeHelper::recordStartTimeWithKey(const std::string& key) {
    TimeModel model;
    model.startTimeString = nowText();
    std::lock_guard lock(mutex_);
    records_[key] = std::move(model);
}

int64_t QMMediaRecordTimeHelper::getRecordEndTimeWithKey(const std::string& key) {
    std::unique_lock lock(mutex_);
    auto found = records_.find(key);
    if (found == records_.end()) return 0;
    TimeModel model = std::move(found->second);
    records_.erase(found);
    lock.unlock();
    model.stopTimeString = nowText();
    return model.calculationTimeInterval();
}
