#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/app/Live/LiveTestSupport.h"
#include "tests/apps/DemoServiceProcess.h"

class UserInfo;

namespace supporttest {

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

    appstest::DemoServiceProcess service;
};

}  // namespace supporttest
