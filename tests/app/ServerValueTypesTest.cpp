// Server values of the wrong type, or numbers that do not fit, through every
// kind of model the application reads: each must show exactly as if the key
// were absent (never as its JSON text), and nothing on the way may be
// undefined (this binary also runs under the address and undefined-behaviour
// sanitizers).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "Classes/Chat/WNChatMessageCell.h"
#include "Classes/Comment/WNCommentListCell.h"
#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Data/Record/WNFightRecordHeadView.h"
#include "Classes/Data/Record/WNNearRecordView.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "Classes/Topic/WNTopicCollectionCell.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/Statistic.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/UpDown.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/Video.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/ui/ViewDump.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using nlohmann::json;
// What a screen or a model shows with the value under the field, or without
// the key when the value is nothing.
using Shown = std::function<std::string(const std::optional<json>& value)>;

enum class Expected { Text, Id, Count, Real };

struct Field {
    const char* model;
    Expected expected;
    Shown shown;
};

struct Sample {
    const char* what;
    json value;
};

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNotANumber = std::numeric_limits<double>::quiet_NaN();

std::vector<Sample> wrongValues(Expected expected) {
    const std::vector<Sample> notPlain = {
        {"object", {{"x", 1}}}, {"array", json::array({"a"})}, {"true", true}, {"false", false}};
    std::vector<Sample> values = notPlain;
    if (expected == Expected::Text) {
        values.push_back({"null", nullptr});
        return values;
    }
    for (Sample odd : std::vector<Sample>{{"text", "abc"},
                                          {"infinite", kInfinity},
                                          {"not a number", kNotANumber},
                                          {"infinite text", "1e400"},
                                          {"nan text", "nan"}})
        values.push_back(odd);
    if (expected == Expected::Real) return values;
    for (Sample huge : std::vector<Sample>{{"huge", 1e300},
                                           {"huge negative", -1e300},
                                           {"just past int64", 9223372036854775808.0},
                                           {"past int64", std::numeric_limits<uint64_t>::max()},
                                           {"huge text", "1e300"},
                                           {"long digits", "99999999999999999999"}})
        values.push_back(huge);
    if (expected == Expected::Count) {
        values.push_back({"int64 max", std::numeric_limits<int64_t>::max()});
        values.push_back({"past int32", 2147483648LL});
    }
    return values;
}

coredata::ManagedObjectContext& context() { return livetest::context(); }

template <class Row>
std::shared_ptr<Row> freshRow(const char* entity, const json& record) {
    context().deleteAllMatching(entity, coredata::Predicate::constant(true));
    return std::dynamic_pointer_cast<Row>(context().importObject(entity, record));
}

std::string dumped(ui::View& view) { return ui::ViewDump::dump(view); }

// Puts the value under the keys, or leaves them out.
json with(json record, std::initializer_list<const char*> keys, const std::optional<json>& value) {
    if (value)
        for (const char* key : keys) record[key] = *value;
    return record;
}

std::string shownNews(const std::optional<json>& value) {
    auto news = freshRow<News>(News::kEntityName,
                               with({{"id", 7001}, {"createTime", "20160215203000"}}, {"name", "source"}, value));
    return dumped(*WNNewsDetailTitleView::create(news, false));
}

std::string shownNewsId(const std::optional<json>& value) {
    auto news = freshRow<News>(News::kEntityName, with({{"name", "标题"}}, {"id"}, value));
    return news ? "id=" + news->newsIdText() : "no row";
}

std::string shownUser(const std::optional<json>& value) {
    auto user =
        freshRow<UserInfo>(UserInfo::kEntityName, with({{"user_id", "u1"}}, {"nickname", "avatar", "mobile"}, value));
    std::string shown;
    for (const char* key : {"nickName", "avatar", "mobile"}) shown += user->text(key).value_or("<nil>") + "|";
    return shown;
}

std::string shownChatLine(const std::optional<json>& value) {
    context().deleteAllMatching(UserInfo::kEntityName, coredata::Predicate::constant(true));
    json line = with(json::object(), {"message"}, value);
    line["user"] = with({{"uid", "u2"}}, {"nickname", "avatar", "icon"}, value);
    auto cell = std::make_shared<WNChatMessageCell>();
    cell->setChatInfo(WNChatMessage::fromJSON(line));
    cell->setFrame({0, 0, 320, 80});
    return dumped(*cell);
}

std::string shownChatRoom(const std::optional<json>& value) {
    auto room = WNChatRoomInfo::fromJSON(with({{"islive", "1"}}, {"roomId", "startTime", "endTime"}, value));
    return room->roomId + "|" + room->startTime + "|" + room->endTime + "|" +
           (room->isValidChatRoom(foundation::Date{1000}) ? "open" : "closed");
}

std::string shownComment(const std::optional<json>& value) {
    json passport = with(json::object(), {"nickname", "img_url", "user_id"}, value);
    json comment = with({{"comment_id", 1}, {"create_time", "0"}}, {"content", "support_count", "reply_count"}, value);
    comment["passport"] = passport;
    auto model = WNCommentModel::commentModelWithDictionary(comment);
    auto cell =
        std::make_shared<WNCommentListCell>(ui::TableViewCellStyle::Default, 600, WNCommentListCell::kReuseIdentifier);
    cell->refreshSelfContent(model);
    cell->setFrame({0, 0, 600, WNCommentListCell::refreshSelfHeight(*model, 600)});
    return dumped(*cell) + model->comment().user_id;
}

std::string shownCommentTopic(const std::optional<json>& value) {
    auto topic = WNCommentTopic::commentTopicWithDict(with(json::object(), {"topic_id", "cmt_sum"}, value));
    return topic->topicId + "|" + topic->commentCount + "|" + (topic->hasTopicId() ? "named" : "unnamed");
}

std::string shownStatistic(const std::optional<json>& value) {
    auto model = Statistic::statisticWithEntry({{"id", 3}, {"stats", with({{"red", 1}}, {"fouls", "yellow"}, value)}});
    return model.fouls.value_or("<nil>") + "|" + model.yellow.value_or("<nil>") + "|" + model.red.value_or("<nil>");
}

std::string shownStatisticTeam(const std::optional<json>& value) {
    auto model = Statistic::statisticWithEntry(with({{"stats", json::object()}}, {"id"}, value));
    return model.teamId ? std::to_string(*model.teamId) : "<nil>";
}

std::string shownMeetings(const std::optional<json>& value) {
    auto head = std::make_shared<WNFightRecordHeadView>();
    head->setRecordData(with({{"homeFlat", 1}}, {"homeWin", "awayWin"}, value));
    head->setFrame({0, 0, 600, 80});
    return dumped(*head);
}

std::string shownRecentForm(const std::optional<json>& value) {
    json stats = with({{"flat", 1}, {"concede", 2}}, {"win", "lose", "goal"}, value);
    return WNNearRecordView::summaryText({{"stats", stats}});
}

std::string shownTeam(const std::optional<json>& value) {
    // A wrong value under the first key lets the next key of the field speak.
    auto team =
        freshRow<Team>(Team::kEntityName, with({{"teamId", 11}, {"name", "主队"}}, {"teamName", "score"}, value));
    return team->teamName() + "|" + team->score();
}

std::string shownTeamId(const std::optional<json>& value) {
    auto team = freshRow<Team>(Team::kEntityName, with({{"teamName", "主队"}}, {"teamId"}, value));
    return team && team->hasTeamId() ? std::to_string(team->teamId()) : "<nil>";
}

std::string shownTopic(const std::optional<json>& value) {
    auto topic = freshRow<Topic>(Topic::kEntityName, with({{"id", 501}}, {"name", "createTime"}, value));
    return topic->name() + "|" + topic->createTime();
}

std::string shownTopicId(const std::optional<json>& value) {
    auto topic = freshRow<Topic>(Topic::kEntityName, with({{"name", "专题"}}, {"programId"}, value));
    return topic->hasProgramId() ? topic->programIdText() : "<nil>";
}

std::string shownVideo(const std::optional<json>& value, std::initializer_list<const char*> keys) {
    auto video = freshRow<Video>(Video::kEntityName, with({{"id", 601}}, keys, value));
    auto cell = std::make_shared<WNTopicCollectionCell>(WNTopicCollectionCell::kReuseIdentifier);
    cell->setVideo(video);
    cell->setFrame({0, 0, WNTopicCollectionCell::cellWidth(), WNTopicCollectionCell::cellHeight()});
    return dumped(*cell) + "id=" + video->videoIdText();
}

std::string shownAlbum(const std::optional<json>& value, std::initializer_list<const char*> keys) {
    json image = with({{"id", 801}, {"image", "a.jpg"}}, keys, value);
    context().deleteAllMatching(AlbumInfo::kEntityName, coredata::Predicate::constant(true));
    auto album = freshRow<News>(News::kEntityName, {{"id", 8001}, {"name", "图集"}, {"images", json::array({image})}});
    auto images = album->albumImages();
    if (images.size() != 1) return "images: " + std::to_string(images.size());
    const auto& first = *images.front();
    return (first.hasImageId() ? std::to_string(first.imageId()) : "<nil>") + "|" + first.desc() + "|" + first.name() +
           "|" + std::to_string(first.order());
}

std::string shownSupporters(const std::optional<json>& value) {
    auto model = UpDown::fromJson(with({{"matchId", "9"}}, {"homeTeamUp", "homeTeamId"}, value));
    return model && model->homeTeamUp ? std::to_string(*model->homeTeamUp) : "<nil>";
}

const std::vector<Field>& fields() {
    static const std::vector<Field> table = {
        {"news title and source", Expected::Text, shownNews},
        {"news id", Expected::Id, shownNewsId},
        {"account nickname, avatar, phone", Expected::Text, shownUser},
        {"chat line and its author", Expected::Text, shownChatLine},
        {"chat room", Expected::Text, shownChatRoom},
        {"comment cell", Expected::Text, shownComment},
        {"comment topic", Expected::Text, shownCommentTopic},
        {"statistics counters", Expected::Text, shownStatistic},
        {"statistics team", Expected::Id, shownStatisticTeam},
        {"head-to-head counts", Expected::Count, shownMeetings},
        {"recent form counts", Expected::Count, shownRecentForm},
        {"team name and score", Expected::Text, shownTeam},
        {"team id", Expected::Id, shownTeamId},
        {"topic", Expected::Text, shownTopic},
        {"topic id", Expected::Id, shownTopicId},
        {"topic video name", Expected::Text, [](const auto& v) { return shownVideo(v, {"name"}); }},
        {"topic video id", Expected::Id, [](const auto& v) { return shownVideo(v, {"videoId"}); }},
        {"topic video duration", Expected::Real, [](const auto& v) { return shownVideo(v, {"duration"}); }},
        {"album picture texts", Expected::Text,
         [](const auto& v) {
             return shownAlbum(v, {"desc", "name"});
         }},
        {"album picture numbers", Expected::Id, [](const auto& v) { return shownAlbum(v, {"order"}); }},
        {"supporters", Expected::Id, shownSupporters},
    };
    return table;
}

class ServerValueTypesTest : public livetest::LiveStoreTest {};

TEST_F(ServerValueTypesTest, AWrongTypedOrUnfitValueShowsAsAMissingOne) {
    for (const Field& field : fields()) {
        const std::string missing = field.shown(std::nullopt);
        for (const Sample& wrong : wrongValues(field.expected))
            EXPECT_EQ(field.shown(wrong.value), missing) << field.model << " with " << wrong.what;
    }
}

TEST_F(ServerValueTypesTest, NumbersAndNumericTextsCrossWhereTheServiceSendsEitherWay) {
    constexpr int64_t kNumber = 73519;
    for (const Field& field : fields()) {
        if (field.expected == Expected::Text) {
            // A picture address that is a number would be fetched: not here.
            if (std::string(field.model) == "chat line and its author") continue;
            EXPECT_NE(field.shown(kNumber).find("73519"), std::string::npos) << field.model << ": a number is its text";
        } else if (field.expected != Expected::Real) {
            EXPECT_EQ(field.shown(" 73519 "), field.shown(kNumber)) << field.model << ": a numeric text is the number";
            EXPECT_NE(field.shown(kNumber), field.shown(std::nullopt)) << field.model;
        }
    }
    // A remote setting keeps its flags as 1 and 0, but no list or object.
    EXPECT_EQ(WNConfigAPI::formatValue(true), "1");
    EXPECT_EQ(WNConfigAPI::formatValue(kNumber), "73519");
    EXPECT_EQ(WNConfigAPI::formatValue(json{{"title", "新版本"}}), "");
    EXPECT_EQ(WNConfigAPI::formatValue(json::array({"a"})), "");
    // Ids past 2^53 keep every digit, as number or as text.
    EXPECT_EQ(shownNewsId(json(9007199254740993LL)), "id=9007199254740993");
    EXPECT_EQ(shownNewsId(json("9007199254740993")), "id=9007199254740993");
}

}  // namespace
