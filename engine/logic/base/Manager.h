#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace boost::asio {
class io_context;
}
namespace json {
class Value;
}
namespace core::supernode {
class Enviroment;
class Url;
}  // namespace core::supernode

namespace logic::base {

class Channel;
class EventListener;

// The table of open channels, one per played URL. Decides for each play
// request which channel serves it, keeps the capacity and the one-channel-
// per-group rule, closes idle channels and switches the peer-to-peer
// protocols of quiet ones off and on. Owned by the local server; engine
// thread only.
class Manager {
public:
    using ChannelTable = std::map<std::string, std::shared_ptr<Channel>>;
    using Headers = std::map<std::string, std::string>;
    // Builds a new channel of a kind (Channel::kKind*). The kinds live above
    // this folder, so whoever owns the manager hands it the builder.
    using ChannelFactory = std::function<std::shared_ptr<Channel>(
        int32_t kind, const std::string& playUrl, const core::supernode::Url& parsedUrl, Manager* manager,
        boost::asio::io_context& ioService, EventListener* listener)>;

    // Without a factory no channel opens, unless a subclass builds its own.
    Manager(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
            ChannelFactory makeChannel = nullptr);
    virtual ~Manager();
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    virtual bool Initialize();
    // Closes and drops every channel.
    virtual void Exit();

    // The channel serving playUrl, opened when needed; null when a slice
    // request finds the table full or a new channel refuses to open.
    std::shared_ptr<Channel> Open(const std::string& playUrl, const json::Value& params, const Headers& headers,
                                  EventListener* listener, bool fromSlice);
    bool Close(const std::string& playUrl);
    bool Pause(const std::string& playUrl);
    bool Resume(const std::string& playUrl);
    // Idle channels close; silent ones lose or regain their P2P protocols.
    void CheckChannels();
    void UpdateChannelParams(const json::Value& params);
    bool TrafficReport(const json::Value& params, const std::string& playUrl, json::Value& reply);
    void ToJson(const json::Value& params, json::Value& reply);
    // The manager's part of the "/state/current" state object.
    void GlobalToJson(json::Value& state);
    void AddPlayedHistoryKey(const std::string& key);
    std::shared_ptr<Channel> FindChannelById(const std::string& id) const;
    std::shared_ptr<Channel> FindChannelByUrl(const std::string& playUrl) const;

    size_t GetChannelCount() const { return channels_.size(); }
    const ChannelTable& GetChannels() const { return channels_; }
    core::supernode::Enviroment& GetEnvironment() const { return environment_; }
    boost::asio::io_context& GetIoService() const { return ioService_; }

    bool defaultMultiMode = false;
    uint32_t channelCapacity = 3;
    int32_t downloadCapacity = 1000;
    int32_t downloadParallelCount = 1;

protected:
    // Builds a channel of the kind (0 vod, 1 live, 3 stream) through the
    // factory; tests replace it.
    virtual std::shared_ptr<Channel> CreateChannel(int32_t kind, const std::string& playUrl,
                                                   const core::supernode::Url& parsedUrl, EventListener* listener);

private:
    void CloseGroupMates(const std::shared_ptr<Channel>& keep, int32_t group);
    void CloseOverflowChannel(int32_t group);
    bool ApplyToChannel(const std::string& playUrl, bool (Channel::*operation)(), const char* verb);
    static int64_t ReadTagTime(const json::Value& params);

    boost::asio::io_context& ioService_;
    core::supernode::Enviroment& environment_;
    ChannelFactory makeChannel_;
    ChannelTable channels_;
    std::set<std::string> playedHistoryKeys_;
};

}  // namespace logic::base
