#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkService/Model/WNFavouriteRecord.h"
#include "platform/coredata/ManagedObject.h"

namespace coredata {
class EntityDescription;
}
class Video;

// What a topic list row (Topic) and an opened topic (TopicDetail) share: the
// topic id, its pictures, its comment source, its videos in service order and
// the local favourite flag, with the collect operations both offer.
class TopicRecord : public coredata::ManagedObject, public WNFavouriteRecord {
public:
    int64_t programId() const { return integerValue("programId"); }
    bool hasProgramId() const { return !isNil("programId"); }
    std::string programIdText() const { return stringValue("programId"); }
    std::string createTime() const { return stringValue("createTime"); }
    std::string commentId() const { return stringValue("commentId"); }
    // Picture addresses by size ("960*540", "400*300"); null when none.
    nlohmann::json imageUrl() const;
    std::vector<std::shared_ptr<Video>> videos() const;

    // ---- favourites (main thread; the store is saved asynchronously, a
    // failed save is logged and puts every row's flag back)
    static void subscribe(const std::shared_ptr<TopicRecord>& row, Completion completion);
    static void unsubscribe(const std::shared_ptr<TopicRecord>& row, Completion completion);
    static void empty(const std::vector<std::shared_ptr<TopicRecord>>& rows, Completion completion);

    Kind favouriteKind() const override { return Kind::Topic; }
    std::string favouriteId() const override { return programIdText(); }
    bool isCollected() const override { return boolValue("isCollected"); }
    void subscribe(int collectType, Completion completion) override;
    void unsubscribe(Completion completion) override;

protected:
    // The attributes and the videos relationship both entities declare.
    static void describeShared(coredata::EntityDescription& entity);
};
