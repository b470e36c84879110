#pragma once
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/entrance/HlsServer.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "platform/foundation/Asio.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/engine/logic/base/ChannelTestAccess.h"

namespace entrancetest {

// A channel without network: the test sets its reply, its segments and
// which pieces have arrived, and it reads data from that.
class FakeChannel : public logic::base::Channel {
public:
    FakeChannel(int32_t kind, const std::string& url, const core::supernode::Url& parsed, logic::base::Manager* manager,
                boost::asio::io_context& io, logic::base::EventListener* listener);

    bool Open() override;
    bool StartSchedule() override { return true; }
    void RunSchedule(bool) override {}
    void OnChannelError(int32_t, const std::string&) override {}
    void StartFarDownload(int64_t segmentId) override { farDownloads.push_back(segmentId); }
    int64_t Seek(int64_t mediaTime) override {
        seeks.push_back(mediaTime);
        return mediaTime;
    }
    bool ReadSegmentData(int64_t segmentId, int64_t playerSegmentId, bool& discontinuity, int64_t& pieceIndex,
                         int64_t& segmentSize, std::string& data) override;

    // A segment of the given piece sizes with distinct bytes; none complete.
    void AddSegment(int64_t segmentId, const std::vector<int32_t>& pieceSizes);
    // Marks a piece complete and tells the listener, as arriving data does.
    void CompletePiece(int64_t segmentId, int32_t pieceIndex);
    void CompleteSegment(int64_t segmentId);
    std::string Bytes(int64_t segmentId) const { return bytes_.at(segmentId); }

    bool refuseOpen = false;
    std::vector<int64_t> farDownloads;
    std::vector<int64_t> seeks;        // ms
    std::vector<int64_t> urgentReads;  // playerSegmentId of each player read

private:
    std::string PieceBytes(const core::supernode::MetaSegment& segment, int32_t index) const;
    std::map<int64_t, std::string> bytes_;
};

// A channel manager that makes fake channels.
class FakeManager : public logic::base::Manager {
public:
    using logic::base::Manager::Manager;
    std::shared_ptr<logic::base::Channel> CreateChannel(int32_t kind, const std::string& playUrl,
                                                        const core::supernode::Url& parsedUrl,
                                                        logic::base::EventListener* listener) override;
    bool refuseOpen = false;  // new channels fail to open
};

// Makes the channel manager of a PlayServer.
using ManagerFactory =
    std::function<std::shared_ptr<logic::base::Manager>(boost::asio::io_context&, core::supernode::Enviroment&)>;

class PlayServer : public core::entrance::HlsServer {
public:
    // Without a factory the manager is a FakeManager.
    explicit PlayServer(boost::asio::io_context& io, const ManagerFactory& makeManager = nullptr);
};

// A running PlayServer; every channel and server access goes through OnEngine,
// which executes on the engine thread and waits.
class PlayFixture {
public:
    explicit PlayFixture(ManagerFactory makeManager = nullptr);

    template <typename Function>
    auto OnEngine(Function function) -> decltype(function()) {
        using Result = decltype(function());
        std::packaged_task<Result()> task(function);
        std::future<Result> result = task.get_future();
        boost::asio::post(server().GetManager().GetIoService(), [&task] { task(); });
        return result.get();
    }
    std::shared_ptr<FakeChannel> Channel(const std::string& playUrl);
    // Waits (bounded) until the server holds count waiting records.
    bool WaitForWaiting(size_t count);
    // Runs curl with extra arguments in the background; its output is
    // "-i" style: status line, headers, body.
    std::future<std::string> CurlAsync(const std::string& arguments);
    std::string Curl(const std::string& arguments) { return CurlAsync(arguments).get(); }
    core::entrance::HlsServer& server() { return running_.server(); }
    std::string url(const std::string& pathAndQuery) const { return running_.url(pathAndQuery); }

private:
    EngineSingletons singletons_;
    RunningServer running_;
};

// The body after the blank line of a curl -i output.
std::string BodyOf(const std::string& response);

}  // namespace entrancetest
