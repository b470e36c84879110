#include "tests/analytics/RecordingProvider.h"

#include "analytics/KJAnalyticsEvent.h"

namespace analyticstest {

RecordingProvider::RecordingProvider(std::string name, int64_t priority, std::shared_ptr<Log> log,
                                     std::set<Operation> implemented)
    : name_(std::move(name)), priority_(priority), log_(std::move(log)), implemented_(std::move(implemented)) {}

void RecordingProvider::record(const std::string& operation) { log_->push_back(name_ + " " + operation); }

void RecordingProvider::startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>& configuration) {
    startups.push_back(configuration);
    record("startup");
}

void RecordingProvider::submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) {
    record("submitEvent " + event->identifier);
}

void RecordingProvider::didEnterPage(const std::string& pageName) { record("didEnterPage " + pageName); }
void RecordingProvider::didLeavePage(const std::string& pageName) { record("didLeavePage " + pageName); }
void RecordingProvider::startSession() { record("startSession"); }

void RecordingProvider::submitTimingEvent(const std::shared_ptr<KJAnalyticsTimingEvent>& event) {
    record("submitTimingEvent " + event->identifier);
}

void RecordingProvider::submitError(const std::shared_ptr<KJAnalyticsError>&) { record("submitError"); }
void RecordingProvider::submitException(const std::exception_ptr&) { record("submitException"); }
void RecordingProvider::submitErrorWithIdentifier(const std::string& identifier) {
    record("submitErrorWithIdentifier " + identifier);
}

void RecordingProvider::eventDidBegin(const std::shared_ptr<KJAnalyticsEvent>& event) {
    record("eventDidBegin " + event->identifier);
}

void RecordingProvider::eventWillEnd(const std::shared_ptr<KJAnalyticsEvent>& event) {
    record("eventWillEnd " + event->identifier);
}

void RecordingProvider::submitAPIStatus(const std::shared_ptr<KJAnalyticsApiStatus>&) { record("submitAPIStatus"); }

}  // namespace analyticstest
