#include "tests/engine/entrance/PlayTestSupport.h"

#include <chrono>
#include <thread>

#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/ChannelNotify.h"
#include "tests/support/TestSupport.h"

namespace entrancetest {

using core::supernode::MetaSegment;

FakeChannel::FakeChannel(int32_t kind, const std::string& url, const core::supernode::Url& parsed,
                         logic::base::Manager* manager, boost::asio::io_context& io,
                         logic::base::EventListener* listener)
    : logic::base::Channel(kind, url, parsed, manager, io, listener) {}

bool FakeChannel::Open() {
    if (refuseOpen) return false;
    peers_.opened = true;
    return true;
}

std::string FakeChannel::PieceBytes(const MetaSegment& segment, int32_t index) const {
    int32_t offset = 0;
    for (int32_t i = 0; i < index; ++i) offset += segment.pieces[i].size;
    return bytes_.at(segment.id).substr(offset, segment.pieces[index].size);
}

bool FakeChannel::ReadSegmentData(int64_t segmentId, int64_t playerSegmentId, bool& discontinuity, int64_t& pieceIndex,
                                  int64_t& segmentSize, std::string& data) {
    if (playerSegmentId >= 0) urgentReads.push_back(playerSegmentId);
    const MetaSegment* segment = meta_.GetSegment(segmentId);
    data.clear();
    if (segment == nullptr) return false;
    segmentSize = segment->size;
    discontinuity = segment->discontinuity;
    const int32_t count = static_cast<int32_t>(segment->pieces.size());
    if (pieceIndex >= 0) {
        if (pieceIndex < count && segment->pieces[pieceIndex].completedTime > 0) {
            data = PieceBytes(*segment, static_cast<int32_t>(pieceIndex));
        }
        return true;
    }
    if (segment->completedTime > 0) {
        data = bytes_.at(segmentId);
        return true;
    }
    for (int32_t i = 0; i < count && segment->pieces[i].completedTime > 0; ++i) {
        data += PieceBytes(*segment, i);
        pieceIndex = i;
    }
    return true;
}

void FakeChannel::AddSegment(int64_t segmentId, const std::vector<int32_t>& pieceSizes) {
    MetaSegment segment;
    segment.id = segmentId;
    std::string bytes;
    for (int32_t size : pieceSizes) {
        core::supernode::MetaPiece piece;
        piece.size = size;
        piece.index = static_cast<int32_t>(segment.pieces.size());
        segment.pieces.push_back(piece);
        segment.size += size;
    }
    for (int32_t i = 0; i < segment.size; ++i) {
        bytes.push_back(static_cast<char>((i * 7 + segmentId * 13) & 0xFF));
    }
    bytes_[segmentId] = bytes;
    meta_.segments.push_back(segment);
}

void FakeChannel::CompletePiece(int64_t segmentId, int32_t pieceIndex) {
    MetaSegment* segment = meta_.GetSegment(segmentId);
    segment->pieces[pieceIndex].completedTime = 1;
    bool all = true;
    for (const auto& piece : segment->pieces) all = all && piece.completedTime > 0;
    if (all) segment->completedTime = 1;
    GetListener()->OnPieceDataComplete(this, segmentId, pieceIndex);
}

void FakeChannel::CompleteSegment(int64_t segmentId) {
    MetaSegment* segment = meta_.GetSegment(segmentId);
    for (auto& piece : segment->pieces) piece.completedTime = 1;
    segment->completedTime = 1;
    GetListener()->OnPieceDataComplete(this, segmentId, -1);
}

std::shared_ptr<logic::base::Channel> FakeManager::CreateChannel(int32_t kind, const std::string& playUrl,
                                                                 const core::supernode::Url& parsedUrl,
                                                                 logic::base::EventListener* listener) {
    auto channel = std::make_shared<FakeChannel>(kind, playUrl, parsedUrl, this, GetIoService(), listener);
    channel->refuseOpen = refuseOpen;
    return channel;
}

PlayServer::PlayServer(boost::asio::io_context& io, const ManagerFactory& makeManager) : HlsServer(0, io, nullptr) {
    UseManager(makeManager ? makeManager(io, GetEnvironment()) : std::make_shared<FakeManager>(io, GetEnvironment()));
}

PlayFixture::PlayFixture(ManagerFactory makeManager)
    : running_([makeManager](boost::asio::io_context& io) { return std::make_shared<PlayServer>(io, makeManager); }) {}

std::shared_ptr<FakeChannel> PlayFixture::Channel(const std::string& playUrl) {
    return OnEngine(
        [&] { return std::dynamic_pointer_cast<FakeChannel>(server().GetManager().FindChannelByUrl(playUrl)); });
}

bool PlayFixture::WaitForWaiting(size_t count) {
    for (int i = 0; i < 500; ++i) {
        if (OnEngine([&] { return server().GetWaitingRecords().size(); }) == count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::future<std::string> PlayFixture::CurlAsync(const std::string& arguments) {
    return std::async(std::launch::async, [arguments] {
        std::string output;
        testsupport::runCommand("curl -sS -i --noproxy '*' --max-time 10 " + arguments + " 2>&1", &output);
        return output;
    });
}

std::string BodyOf(const std::string& response) {
    const size_t blank = response.find("\r\n\r\n");
    return blank == std::string::npos ? "" : response.substr(blank + 4);
}

}  // namespace entrancetest
