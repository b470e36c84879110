#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/protocol/base/Manager.h"

namespace protocol::cdn {

// The CDN transport of one channel: turns the scheduler's node list in the
// channel's request context into CDN sessions, a primary one that works from
// the channel's own playlist and one per further node up to the context's
// cdnMultiMaxHost. Engine thread only.
class Manager : public base::Manager, public core::supernode::HttpDownloaderListener {
public:
    Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener);
    ~Manager() override;

    void OnTimer(int32_t timerId, base::Timer* timer, int error) override;
    // Rebuilds the sessions from the node list the context holds now.
    bool Open() override;
    bool Close() override;
    // The manager starts no downloads; a completion that reaches it is stale.
    void OnHttpComplete(core::supernode::HttpDownloader* download) override;

    bool Intialize();
    // Wakes the node sessions that are not ready yet (after a failed range).
    void TriggerIdleSessions();

    bool opened = false;

private:
    std::shared_ptr<base::Session> CreateSession(const std::string& nodeUrl, int32_t index);
};

}  // namespace protocol::cdn
