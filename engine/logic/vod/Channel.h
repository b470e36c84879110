#pragma once
#include <memory>
#include <string>

#include "engine/logic/base/Channel.h"

namespace logic::vod {

// A recorded video: the whole playlist is known up front and the player may
// seek anywhere in it. Engine thread only.
class Channel : public base::Channel {
public:
    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    std::shared_ptr<core::storage::Bucket> GetBucket() override;
    bool StartSchedule() override;
    void RunSchedule(bool p2pTriggered) override;
    bool Open() override;
};

}  // namespace logic::vod
