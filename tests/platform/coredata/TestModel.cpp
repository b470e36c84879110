#include "tests/platform/coredata/TestModel.h"

#include <gtest/gtest.h>

#include "platform/coredata/ManagedObject.h"

namespace coredatatest {

using coredata::AttributeType;

std::shared_ptr<coredata::Model> makeModel(int version) {
    auto model = std::make_shared<coredata::Model>(version);
    auto& menu = model->addEntity("MenuItem");
    menu.addAttribute("resourceId", AttributeType::Integer);
    menu.addAttribute("resourceType", AttributeType::Integer);
    menu.addAttribute("name", AttributeType::String);
    menu.addAttribute("level", AttributeType::Integer);
    menu.addAttribute("isFavorated", AttributeType::Boolean);
    menu.addAttribute("orderIndex", AttributeType::Integer);
    menu.addToOne("parentMenu", "MenuItem", "subMenus");
    menu.addToMany("subMenus", "MenuItem", "parentMenu", /*ordered=*/true).mappedTo({"subItems"});
    menu.setPrimaryAttribute("resourceId");

    auto& match = model->addEntity("Match");
    match.addAttribute("programId", AttributeType::Integer).mappedTo({"id"});
    match.addAttribute("matchName", AttributeType::String);
    match.addAttribute("matchTime", AttributeType::String);
    match.addAttribute("liveStatus", AttributeType::Integer);
    match.addAttribute("score", AttributeType::Transformable);
    match.addAttribute("startDate", AttributeType::Date);
    match.addAttribute("rating", AttributeType::Double);
    match.addAttribute("poster", AttributeType::Data);
    match.addToMany("teams", "Team", "relationMatch", /*ordered=*/true).mappedTo({"competitors"});
    match.addToMany("liveInfos", "LiveInfo", "match", /*ordered=*/true).mappedTo({"lives"});
    match.setPrimaryAttribute("programId");

    auto& team = model->addEntity("Team");
    team.addAttribute("teamId", AttributeType::Integer).mappedTo({"id"});
    team.addAttribute("teamName", AttributeType::String).mappedTo({"name"});
    team.addToMany("relationMatch", "Match", "teams");
    team.setPrimaryAttribute("teamId");

    auto& live = model->addEntity("LiveInfo");
    live.addAttribute("liveId", AttributeType::String);
    live.addAttribute("name", AttributeType::String);
    live.addToOne("match", "Match", "liveInfos");
    live.setPrimaryAttribute("liveId");

    auto& user = model->addEntity("UserInfo");
    user.addAttribute("userId", AttributeType::String).mappedTo({"user_id", "uid", "userid"});
    user.addAttribute("nickName", AttributeType::String).mappedTo({"nickname"});
    user.addAttribute("upPlayerName", AttributeType::String).mappedTo({"content.up.playerName"});
    user.setPrimaryAttribute("userId");
    return model;
}

StoreFixture::StoreFixture(std::shared_ptr<coredata::Model> model) : file(dir / "Database.sqlite") {
    auto error = stack.setupWithStoreFile(file, std::move(model));
    EXPECT_FALSE(error.has_value()) << (error ? error->message : "");
}

StoreFixture::~StoreFixture() { stack.cleanUp(); }

std::string sqliteQuery(const std::filesystem::path& file, const std::string& sql) {
    std::string output;
    int status = testsupport::runCommand("sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1", &output);
    EXPECT_EQ(status, 0) << output;
    return output;
}

}  // namespace coredatatest
