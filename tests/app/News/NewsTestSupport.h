#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/Live/MatchPageTestSupport.h"

class News;

namespace newstest {

// A store test against its own demo service, with no News rows at the start.
class NewsStoreTest : public livetest::DemoServiceStoreTest {
protected:
    void SetUp() override;
};

// One article imported as the news interface would, stored under menuId.
std::shared_ptr<News> importNews(const nlohmann::json& article, const std::string& menuId = "");
// The articles of a demo-service reply file (its "entries", its "data" list,
// or the one object).
nlohmann::json fixtureArticles(const std::string& file);
std::vector<int64_t> newsIds(const std::vector<std::shared_ptr<News>>& rows);

}  // namespace newstest
