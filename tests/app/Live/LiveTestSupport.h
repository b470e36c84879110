#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"
#include "tests/app/Menu/MenuTestSupport.h"

class Match;
class MenuItem;
namespace coredata {
class ManagedObjectContext;
}

namespace livetest {

using menutest::Recorder;

coredata::ManagedObjectContext& context();
// A menu row of this type and id ("我的直播" is 1001, a competition type 0).
std::shared_ptr<MenuItem> menu(int resourceType, int64_t resourceId);
// One episode imported as the match interface would.
std::shared_ptr<Match> importMatch(const nlohmann::json& episode);
// An episode object of the day (yyyyMMdd) at hh:mm.
nlohmann::json episode(int64_t id, const std::string& day, const std::string& hhmm, int liveStatus);
std::vector<int64_t> programIds(const std::vector<std::shared_ptr<Match>>& matches);
// The store as the sqlite3 shell reads it, after the pending saves.
std::string sqlite(const std::string& query);
// Moves the virtual clock forward to this local time (it never goes back).
void moveNowTo(foundation::Date when);
foundation::Date localDate(int64_t year, int month, int day, int hour = 12, int minute = 0);
bool runUntil(const std::function<bool()>& done, double seconds = 10);

// Holds the screen at a size other than the design size for its lifetime,
// so a width measure taken for a height (or the other way) shows.
struct OddScreenSize {
    OddScreenSize();
    ~OddScreenSize();
    OddScreenSize(const OddScreenSize&) = delete;
    OddScreenSize& operator=(const OddScreenSize&) = delete;
};

// Each test gets an empty store of the application's model, the virtual
// clock and a clean live-tab state; the store is closed afterwards.
class LiveStoreTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace livetest
