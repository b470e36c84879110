#pragma once
#include <string>

#include "engine/logic/base/Channel.h"

namespace logic::rtlstream {

// A real-time stream (RTMP): its meta is a whole-file meta rather than a
// playlist. Engine thread only.
class Channel : public base::Channel {
public:
    Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
            boost::asio::io_context& ioService, base::EventListener* listener);
    ~Channel() override;

    bool StartSchedule() override;
    void RunSchedule(bool p2pTriggered) override;
    bool Open() override;
};

}  // namespace logic::rtlstream
