#pragma once
#include <memory>
#include <string>

#include "engine/logic/base/Channel.h"

namespace logic::live {

// A live broadcast: its playlist grows while it plays, and a channel the
// player left alone closes after a minute. Engine thread only.
class Channel : public base::Channel {
public:
    static constexpr int64_t kLiveMaxSleepTime = 60000000;  // µs

    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    std::shared_ptr<core::storage::Bucket> GetBucket() override;
    bool StartSchedule() override;
    void RunSchedule(bool p2pTriggered) override;
    bool Open() override;
};

}  // namespace logic::live
