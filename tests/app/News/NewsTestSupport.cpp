#include "tests/app/News/NewsTestSupport.h"

#include <fstream>
#include <iterator>

#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/support/TestSupport.h"

namespace newstest {

void NewsStoreTest::SetUp() {
    livetest::DemoServiceStoreTest::SetUp();
    livetest::context().deleteAllMatching(News::kEntityName, coredata::Predicate::constant(true));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
}

std::shared_ptr<News> importNews(const nlohmann::json& article, const std::string& menuId) {
    auto row = std::dynamic_pointer_cast<News>(livetest::context().importObject(News::kEntityName, article));
    if (row && !menuId.empty()) row->setValue("menuId", menuId);
    return row;
}

nlohmann::json fixtureArticles(const std::string& file) {
    std::ifstream in(testsupport::sourceDir() / "testdata/demo-service/static" / file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The service names itself where "{host}" stands; here no picture is
    // fetched from anywhere but a closed loopback port.
    for (size_t at; (at = text.find("{host}")) != std::string::npos;) text.replace(at, 6, "127.0.0.1:9");
    nlohmann::json reply = nlohmann::json::parse(text);
    const nlohmann::json& data = reply["data"];
    for (const char* key : {"entries", "data"})
        if (data.is_object() && data.contains(key)) return data[key];
    return nlohmann::json::array({data});
}

std::vector<int64_t> newsIds(const std::vector<std::shared_ptr<News>>& rows) {
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row->newsId());
    return ids;
}

}  // namespace newstest
