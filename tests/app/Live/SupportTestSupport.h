#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analytics/KJAnalyticsProvider.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"

class UserInfo;

namespace supporttest {

// Keeps the identifiers of the analytics events submitted while registered.
struct EventRecorder : KJAnalyticsProvider {
    std::vector<std::string> identifiers;
    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override;
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
};

// An episode of the day at 20:00 with its match id; its teams are
// id * 10 + 1 (home, shown left) and id * 10 + 2.
nlohmann::json supportEpisode(int64_t id, int liveStatus, bool isVs = true);

// Signs a user in (loginState true) or out for the current process.
std::shared_ptr<UserInfo> signIn(const std::string& userId);
void signOut();

// A live-store test with the demo service as every HTTP host; nobody is
// signed in at the start and at the end.
class DemoServiceTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // [path, {parameter: value}] of every request the service logged, the
    // query read by Python's parse_qs.
    nlohmann::json loggedRequests() const;
    // The logged requests whose path is this one.
    nlohmann::json loggedRequestsTo(const std::string& path) const;
    // How many requests to this path the service has logged so far (cheap
    // enough to poll).
    size_t loggedCount(const std::string& path) const;

    appstest::DemoServiceProcess service;
};

}  // namespace supporttest
