// Segment delivery to the player: slice requests answered at once or kept
// waiting, channel data events that continue them, and the waiting list's
// housekeeping.
#include <sys/stat.h>

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/SharedFile.h"
#include "engine/entrance/ChannelNotify.h"
#include "engine/entrance/ChannelSegmentRequest.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/RTSPServerFilter.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "platform/foundation/Post.h"

namespace core::entrance {

using namespace core::common::log_names;
using logic::base::Channel;
using supernode::HttpConnection;

namespace {

// Answers a player's segment request with what the channel holds at that moment: the whole
// segment, its first pieces with the rest to follow, nothing yet, or a 404. An answer that isn't
// finished becomes a record in waiting_, and its nextPiece, streamedTo and sentBytes tell how far
// it has got. Channel events find the records by channel id and segment id; completed pieces are
// collected in arrivedFor_ and sent by a posted pass through ResumeRecord and ContinueRecord,
// while raw bytes of a segment still arriving go out through SendArrivedBytes. A send can close a
// connection and change waiting_, so a record is looked up again before it is resumed. Sweeps,
// timeouts and shutdown take out the records that can no longer be answered.
constexpr LogScope kHlsServerSliceLog{"core::entrance::HlsServer"};

// Wider than the checks for kKindLive alone further down: a kKindStream channel shares the urgent
// point among its waiting players, but the live window check in SweepWaitingList and
// TriggerLiveUrgent leave it out.
bool IsLiveKind(const Channel& channel) {
    return channel.kind == Channel::kKindLive || channel.kind == Channel::kKindStream;
}

// A record without a connection counts as not open; the null test has to come first because the
// other two go through the pointer.
bool ConnectionOpen(const ChannelNotify& record) {
    return record.connection() && !record.connection()->IsClosed() && record.connection()->IsOpen();
}

// Offset (bytes) of piece index within its segment.
int32_t PieceOffset(const supernode::MetaSegment& segment, int32_t index) {
    // With pieces of 100, 200 and 300 bytes, index 2 gives 300 and index 3 gives 600, the end of
    // the segment. A larger index also gives 600, since the loop stops at the last piece.
    int32_t offset = 0;
    for (int32_t i = 0; i < index && i < static_cast<int32_t>(segment.pieces.size()); ++i) {
        // A negative size counts as 0, so the offset can't run backwards.
        offset += std::max(segment.pieces[i].size, 0);
    }
    return offset;
}

// A record for an answer that starts at once, with the request's range.
ChannelNotify SliceRecord(HttpConnection* connection, const std::string& channelId, int64_t segmentId) {
    // The record is a local helper for one send and isn't put on waiting_; an answer that has to
    // go on gets a second record from AddWaitingRecord. The connection must already be owned by a
    // shared_ptr for shared_from_this to work, and it is set before ParseRange, which is handed no
    // request of its own.
    ChannelNotify record;
    record.setChannelId(channelId);
    record.setSegmentId(segmentId);
    record.setConnection(connection->shared_from_this());
    record.ParseRange(true);
    return record;
}

// Bytes of a segment's pieces up to and including lastPiece.
int32_t PrefixSize(Channel& channel, int64_t segmentId, int64_t lastPiece) {
    const supernode::MetaSegment* segment = channel.GetMeta().FindSegment(segmentId);
    // PieceOffset leaves out the piece it is given, hence the + 1: with pieces of 100, 200 and 300
    // bytes, lastPiece 1 gives 300. An unknown segment gives 0, which AnswerSliceNow treats as
    // nothing to send yet.
    return segment == nullptr ? 0 : PieceOffset(*segment, static_cast<int32_t>(lastPiece + 1));
}

// A failed fstat gives 0, so the caller puts the request on the waiting list instead of sending an
// empty answer.
int64_t FileSize(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

}  // namespace

// Looks the channel up by its id and, if the manager doesn't have it, opens it again from the play
// URL in the request. Only when both fail does the player get a 404. The connection has been
// answered or put on the waiting list by the time this returns true.
bool HlsServer::ServePlaySlice(HttpConnection* connection) {
    const std::string id = connection->Param("id");
    const int64_t segmentId = common::ToInt64(connection->Param("segment"), -1);
    kHlsServerSliceLog(kLogInfo, "Receive player request segment(%ld), channel(%s)", static_cast<long>(segmentId),
                       id.c_str());
    std::shared_ptr<Channel> channel = manager_->FindChannelById(id);
    const std::string url = PlayUrlOf(*connection);
    // The request's query and headers go along so that the channel is opened with the player's own
    // parameters. After this the channel's own id is used, not the id parameter.
    if (!channel && !url.empty()) {
        json::Value params;
        QueryToJson(*connection, params);
        channel = manager_->Open(url, params, connection->GetRequest().headers, this, true);
    }
    if (!channel) {
        connection->SendResponse(404, "Channel Not Found", "text/plain", "");
        kHlsServerSliceLog(kLogInfo, "Player request segment(%ld) of channel(%s), response(404, Channel Not Found)",
                           static_cast<long>(segmentId), id.c_str());
        return true;
    }
    AnswerSliceNow(connection, *channel, segmentId);
    return true;
}

// Ends in one of three ways: a 404, a complete answer from a local record, or a waiting record
// that later events continue. In the last case the pieces already there are sent first, so the
// player doesn't wait for the whole segment.
void HlsServer::AnswerSliceNow(HttpConnection* connection, Channel& channel, int64_t segmentId) {
    // Has to run before the urgent segment is worked out: a record of a closed connection would
    // otherwise still pull the urgent point back to a segment nobody waits for.
    SweepWaitingList();
    // If one player asks for segment 12 while another still waits for 10 on the same live channel,
    // urgent is 10. Other kinds of channel take the requested segment itself.
    const int64_t urgent = IsLiveKind(channel) ? GetUrgentSegment(segmentId, channel.id) : segmentId;
    bool discontinuity = false;
    int64_t pieceIndex = -1;
    int64_t segmentSize = 0;
    std::string data;
    const auto header = connection->GetRequest().headers.find("range");
    const std::string rangeHeader = header == connection->GetRequest().headers.end() ? "" : header->second;
    int32_t code = -1;
    std::string details;
    int32_t sent = 0;
    int fd = -1;
    // The results are read together: a negative pieceIndex with bytes means the whole segment,
    // while 0 or more is the last piece of a head that can go out now. The bytes are either in
    // data or behind fd, when fd is 0 or more.
    const bool found = channel.ReadSegmentOrFile(segmentId, urgent, discontinuity, pieceIndex, segmentSize, data, fd);
    // A whole segment on disk goes from its block file to the socket; one in
    // memory is handed over as it is. Neither is copied for the answer.
    // The head of a segment still arriving leaves from its block the same way.
    auto file = fd >= 0 ? std::make_shared<supernode::SharedFile>(fd) : nullptr;
    const int64_t fileSize = file ? FileSize(fd) : 0;
    // For a head in a block file the length comes from the piece sizes, not from the file's size,
    // so only the pieces up to pieceIndex are sent. It is worked out before data is moved away
    // below, and the log line at the end still needs it.
    const int32_t dataSize = !file            ? static_cast<int32_t>(data.size())
                             : pieceIndex < 0 ? static_cast<int32_t>(fileSize)
                                              : PrefixSize(channel, segmentId, pieceIndex);
    // Only a segment the channel doesn't find is refused. One that is found but has no bytes yet
    // goes to the waiting list in the last branch.
    if (!found) {
        code = 404;
        details = "Segment Not Found";
        connection->SendResponse(code, details, "text/plain", "");
    } else if (pieceIndex < 0 && dataSize > 0) {
        ChannelNotify record = SliceRecord(connection, channel.id, segmentId);
        sent = file ? record.SendRange(file, fileSize) : record.SendRange(std::move(data));
        if (rangeHeader.empty()) {
            // Outside the 404 branch, code serves the log line alone. Ranged and pending answers
            // leave it at -1 and give their status in details.
            code = 200;
            details = "OK";
        } else {
            details = record.hasRange() ? "OK(206)" : "OK";
            kHlsServerSliceLog(
                kLogInfo,
                "Send response range data (%s) to player for channel(%s), segment id(%ld), piece index(%d/NaN), "
                "result(%s), to(%s)",
                "stream", channel.id.c_str(), static_cast<long>(segmentId), static_cast<int>(pieceIndex + 1),
                sent > 0 ? "OK" : "FAILED", connection->ClientAddress().c_str());
        }
    } else {
        // Stays 0 when nothing is sent here, so that the waiting record starts with the first
        // piece.
        int32_t nextPiece = 0;
        if (pieceIndex >= 0 && dataSize > 0) {
            ChannelNotify record = SliceRecord(connection, channel.id, segmentId);
            // The full segment length is announced with the first bytes because the rest follows
            // in later sends. With segmentSize 600 and pieces 0 and 1 holding 300 bytes, bytes 0
            // to 299 go out with a total of 600 and nextPiece becomes 2.
            const int32_t total = segmentSize > 0 ? static_cast<int32_t>(segmentSize) : dataSize;
            sent = file ? record.SendPieceFile(file, 0, dataSize, total) : record.SendPiece(data, 0, total);
            nextPiece = static_cast<int32_t>(pieceIndex + 1);
            kHlsServerSliceLog(
                kLogTrace,
                "Send piece data (%s) to player for channel(%s), segment id(%ld), piece index(%d/NaN), result(%s), "
                "to(%s)",
                "stream", channel.id.c_str(), static_cast<long>(segmentId), static_cast<int>(pieceIndex),
                sent > 0 ? "OK" : "FAILED", connection->ClientAddress().c_str());
        }
        // Carries over what the local record has sent, so the next event goes on at nextPiece
        // rather than starting again.
        const auto record = AddWaitingRecord(channel.id, segmentId, nextPiece, sent, connection->shared_from_this());
        // No complete piece was there, but part of a segment with a single piece may already be in
        // its block; those bytes can go out without waiting for the next event.
        if (pieceIndex < 0) SendArrivedBytes(*record, channel);
        details = "Pending(" + std::to_string(rangeHeader.empty() ? 200 : 206) + ")";
    }
    kHlsServerSliceLog(
        kLogInfo,
        "Player request segment(%ld), urgent(%ld), dis(%s), range(%s) of channel(%s), response(%d, %s, %s, data "
        "%d/%d/%d byte(s)",
        static_cast<long>(segmentId), static_cast<long>(urgent), discontinuity ? "yes" : "no", rangeHeader.c_str(),
        channel.id.c_str(), code, details.c_str(), code == 404 ? "text/plain" : "application/octet-stream", sent,
        static_cast<int>(dataSize), static_cast<int>(segmentSize));
}

// The returned record is the same object that the list holds, so the caller's changes to it, such
// as streamedTo, are seen by later events. A segment id below 0 marks a play request that waits
// for its playlist; sentBytes starts with what the caller has already sent.
std::shared_ptr<ChannelNotify> HlsServer::AddWaitingRecord(const std::string& channelId, int64_t segmentId,
                                                           int32_t nextPiece, int32_t sentBytes,
                                                           const std::shared_ptr<HttpConnection>& connection) {
    // Sweeping before the push means that the new record can't be removed by this sweep and is on
    // the list when the caller gets it.
    SweepWaitingList();
    auto record = std::make_shared<ChannelNotify>();
    record->setChannelId(channelId);
    record->setSegmentId(segmentId);
    record->setNextPiece(nextPiece);
    record->setSentBytes(sentBytes);
    record->setConnection(connection);
    record->ParseRange(false);
    waiting_.push_back(record);
    return record;
}

// The stream front end leaves every HTTP request of a real-time channel to
// its outputs once the channel succeeded; a play request has no output and
// gets the channel's answer (its SDP description) here.
void HlsServer::AnswerStreamPlayRequests(Channel& channel) {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ChannelNotify& record = **it;
        // Segment requests of the same channel stay on the list. Closed connections are stepped
        // over here and left for SweepWaitingList to remove.
        if (record.channelId() != channel.id || !ConnectionOpen(record) ||
            record.connection()->GetRequest().path != "/play") {
            ++it;
            continue;
        }
        // Erased only after the answer: AnswerPlay gets a raw pointer, and the record is what
        // holds the connection meanwhile.
        AnswerPlay(record.connection().get(), channel, false, true);
        it = waiting_.erase(it);
    }
}

// One event covers three cases: a negative segmentId means the playlist can be answered, a
// negative pieceIndex means a whole segment is complete, and otherwise a single piece is. The
// first two finish their records here; a piece only queues them for the next arrival pass.
void HlsServer::OnPieceDataComplete(Channel* channel, int64_t segmentId, int64_t pieceIndex) {
    // The stream filter is asked only while the setting is on. When it takes the event, the
    // segment records aren't touched and just the waiting play requests are answered.
    if (environment_.GetSettings().rtlStreamEnabled && streamFilter_->OnChannelDataComplete(*channel)) {
        AnswerStreamPlayRequests(*channel);
        return;
    }
    bool droppedClosed = false;
    int matched = 0;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ChannelNotify& record = **it;
        // Tested before the channel is compared, so closed connections of other channels are
        // cleared out as well and also set droppedClosed.
        if (!ConnectionOpen(record)) {
            droppedClosed = true;
            it = waiting_.erase(it);
            continue;
        }
        if (record.channelId() != channel->id || record.segmentId() != segmentId) {
            ++it;
            continue;
        }
        ++matched;
        // Finishing is the normal case. Only a piece that the segment really has keeps its record,
        // since further pieces may follow.
        bool drop = true;
        if (segmentId < 0) {
            channel->Activate(false);
            AnswerPlay(record.connection().get(), *channel, false, true);
        } else if (pieceIndex < 0) {
            bool discontinuity = false;
            int64_t index = -1;
            int64_t size = 0;
            std::string data;
            channel->ReadSegmentData(record.segmentId(), -1, discontinuity, index, size, data);
            // Only a complete segment is sent: a read that gives a piece index or no data closes
            // the connection, as the completion event the record waited for has already come.
            if (index < 0 && !data.empty()) {
                record.SendRange(std::move(data));
            } else {
                record.connection()->Close();
            }
        } else {
            const supernode::MetaSegment* segment = channel->GetMeta().FindSegment(segmentId);
            if (segment == nullptr) {
                kHlsServerSliceLog(kLogError,
                                   "Segment piece data complete, but segment not found, channel(%s), segment id(%ld)",
                                   channel->id.c_str(), static_cast<long>(segmentId));
            } else if (pieceIndex >= static_cast<int64_t>(segment->pieces.size())) {
                kHlsServerSliceLog(
                    kLogError,
                    "Segment piece data complete, but piece not found, channel(%s), segment id(%ld), piece index(%d)",
                    channel->id.c_str(), static_cast<long>(segmentId), static_cast<int>(pieceIndex));
            } else {
                // The record has to stay in waiting_, because ResumeRecord ignores records it
                // can't find there. It is removed once ContinueRecord reports it done.
                drop = false;
                QueueArrivalPass(*it);
            }
        }
        it = drop ? waiting_.erase(it) : std::next(it);
    }
    // With no reader for this segment, or one that has just gone, the channel may be loading at a
    // point no player needs any more. Playlist events have no segment to compare and are left out.
    if (channel->kind == Channel::kKindLive && segmentId >= 0 && (matched == 0 || droppedClosed)) {
        TriggerLiveUrgent(*channel, segmentId);
    }
}

// Pieces arrive in bursts, one event each: the waiting answers are sent
// once the burst is in, each as one run, instead of a run per piece that the
// player would take a turn of the engine each to drain.
void HlsServer::QueueArrivalPass(const std::shared_ptr<ChannelNotify>& record) {
    // A burst of five pieces for one segment adds its record once, and the pass then sends
    // whatever is complete by that time.
    if (std::find(arrivedFor_.begin(), arrivedFor_.end(), record) == arrivedFor_.end()) {
        arrivedFor_.push_back(record);
    }
    // One posted pass serves the records added until it runs; SendArrivedPieces clears the flag.
    if (arrivalPassQueued_) return;
    arrivalPassQueued_ = true;
    // The posted task may run after the server is gone; a weak pointer lets it do nothing then,
    // without keeping the server alive.
    std::weak_ptr<HlsServer> weak = weak_from_this();
    foundation::post(ioService_, [weak] {
        if (auto server = weak.lock()) server->SendArrivedPieces();
    });
}

void HlsServer::SendArrivedPieces() {
    // The flag is cleared and the list swapped out before anything is sent. An event raised during
    // a send then queues a new pass and can't change the vector being walked.
    arrivalPassQueued_ = false;
    std::vector<std::shared_ptr<ChannelNotify>> records;
    records.swap(arrivedFor_);
    for (const std::shared_ptr<ChannelNotify>& record : records) ResumeRecord(record);
}

void HlsServer::OnSegmentBytesArrived(Channel* channel, int64_t segmentId, int64_t arrived) {
    // A send can close its connection and so change the list: the records
    // are picked first.
    std::vector<std::shared_ptr<ChannelNotify>> readers;
    // Records that have already sent up to arrived are left out: with arrived at 6000, a record at
    // 4000 is picked and one at 6000 is not.
    for (const std::shared_ptr<ChannelNotify>& record : waiting_) {
        if (record->channelId() == channel->id && record->segmentId() == segmentId && record->streamedTo() < arrived) {
            readers.push_back(record);
        }
    }
    for (const std::shared_ptr<ChannelNotify>& record : readers) {
        // Checked here and not while picking, since a send to an earlier reader may have closed
        // this connection.
        if (ConnectionOpen(*record)) SendArrivedBytes(*record, *channel);
    }
}

// The bytes of a segment of unknown piece sizes that arrived since the
// record last sent, straight from the segment's block.
void HlsServer::SendArrivedBytes(ChannelNotify& record, Channel& channel) {
    const supernode::MetaSegment* segment = channel.GetMeta().FindSegment(record.segmentId());
    // Raw bytes can be sent only while the segment is a single piece of known total size, has
    // grown since the last send and hasn't gone out as a complete piece. The size is needed
    // because the answer announces it with its first bytes.
    if (segment == nullptr || segment->pieces.size() != 1 || segment->size <= 0 ||
        segment->arrivedSize <= record.streamedTo() || record.nextPiece() != 0) {
        return;
    }
    const int fd = channel.OpenArrivingSegment(record.segmentId());
    // Nothing is lost without a file: streamedTo stays as it is, and the record is continued when
    // the piece completes.
    if (fd < 0) return;
    auto file = std::make_shared<supernode::SharedFile>(fd);
    const int64_t from = record.streamedTo();
    // With streamedTo 4000 and 10000 of 50000 bytes arrived, this sends 6000 bytes from offset
    // 4000 and then moves streamedTo to 10000.
    record.SendPieceFile(file, static_cast<int32_t>(from), static_cast<int32_t>(segment->arrivedSize - from),
                         segment->size);
    record.setStreamedTo(segment->arrivedSize);
}

// Sends the record's pieces from nextPiece on while they are complete; a
// finished answer leaves nextPiece and sentBytes at 0. True when the record
// is done with: answered in full, or its connection closed on a read failure.
bool HlsServer::ContinueRecord(const std::shared_ptr<ChannelNotify>& waiting, Channel& channel) {
    ChannelNotify& record = *waiting;
    // The segment is used without a null test. ResumeRecord, which calls this, has already made
    // sure that the segment exists and the connection is open.
    const supernode::MetaSegment* segment = channel.GetMeta().FindSegment(record.segmentId());
    const int32_t pieceCount = static_cast<int32_t>(segment->pieces.size());
    // Kept in step with nextPiece from here on: SendPieceRun moves it through its reference, the
    // single piece path at the end of the loop.
    int32_t offset = PieceOffset(*segment, record.nextPiece());
    // Pieces go out strictly in order. If 0, 1 and 3 of four pieces are complete, 0 and 1 are sent
    // and the record waits for 2, even though 3 is there.
    while (record.nextPiece() < pieceCount && segment->pieces[record.nextPiece()].completedTime > 0) {
        if (!record.connection()->WantsMore()) {
            // A slow player: the next pieces are read once it has taken
            // these.
            std::weak_ptr<HlsServer> weak = weak_from_this();
            // ResumeRecord checks again that the record is still on the list, as a timeout or
            // sweep may have removed it before the player was ready. Until then the record stays
            // in waiting_, because false is returned.
            record.connection()->SetProducer([weak, waiting](HttpConnection& connection) {
                connection.ClearProducer();
                if (auto server = weak.lock()) server->ResumeRecord(waiting);
            });
            return false;
        }
        // After a run the loop starts over, so the connection is asked again whether it wants more
        // before the next pieces are opened.
        if (SendPieceRun(record, channel, *segment, offset)) continue;
        bool discontinuity = false;
        // Goes in as the piece wanted, whereas OnPieceDataComplete passes -1 to read a whole
        // segment.
        int64_t index = record.nextPiece();
        int64_t size = 0;
        std::string piece;
        channel.ReadSegmentData(record.segmentId(), -1, discontinuity, index, size, piece);
        // The piece is marked complete but can't be read. The answer can't be finished without it,
        // so the connection is closed and true makes ResumeRecord drop the record.
        if (piece.empty()) {
            kHlsServerSliceLog(
                kLogError, "Require need piece data failed for channel(%s), segment id(%ld), piece index(%d/%d)",
                channel.id.c_str(), static_cast<long>(record.segmentId()), record.nextPiece(), pieceCount);
            record.connection()->Close();
            return true;
        }
        const int32_t total = segment->size > 0 ? segment->size : static_cast<int32_t>(piece.size());
        if (record.streamedTo() > 0) {
            // Its head went out while it arrived: the rest, if it is the
            // same length the answer announced.
            if (static_cast<int64_t>(piece.size()) != total || record.streamedTo() > total) {
                record.connection()->Close();
                return true;
            }
            // With a segment of 50000 bytes and streamedTo at 20000, the first 20000 bytes of the
            // piece are cut off and 30000 are sent from offset 20000.
            piece.erase(0, static_cast<size_t>(record.streamedTo()));
            offset = static_cast<int32_t>(record.streamedTo());
        }
        const int32_t sent = record.SendPiece(piece, offset, total);
        kHlsServerSliceLog(
            kLogTrace,
            "Send piece data to player for channel(%s), segment id(%ld), piece index(%d/%d), size(%d/%d), result(%s), "
            "to(%s)",
            channel.id.c_str(), static_cast<long>(record.segmentId()), record.nextPiece(), pieceCount,
            static_cast<int>(piece.size()), total, sent > 0 ? "OK" : "FAILED",
            record.connection()->ClientAddress().c_str());
        record.setNextPiece(record.nextPiece() + 1);
        offset += static_cast<int32_t>(piece.size());
    }
    // More pieces are still to come: the record stays on the list for the next event.
    if (record.nextPiece() < pieceCount) return false;
    // An empty block ends the streamed answer so a keep-alive connection can
    // take its next request.
    record.connection()->SendData("");
    kHlsServerSliceLog(
        kLogInfo, "Send end of piece(s) to player %s for channel(%s), segment id(%ld), size(%d) piece index(%d/%d)",
        record.connection()->ClientAddress().c_str(), channel.id.c_str(), static_cast<long>(record.segmentId()),
        record.sentBytes(), record.nextPiece(), pieceCount);
    // Cleared after the log line above, which still prints both.
    record.setNextPiece(0);
    record.setSentBytes(0);
    return true;
}

// The record's next completed pieces as one run from the segment's block
// file, sent without reading them here; false when the bucket keeps no file
// (the pieces are then read one by one).
bool HlsServer::SendPieceRun(ChannelNotify& record, Channel& channel, const supernode::MetaSegment& segment,
                             int32_t& offset) {
    int32_t count = 0;
    const int fd = channel.OpenPieceRun(record.segmentId(), record.nextPiece(), count);
    if (fd < 0) return false;
    auto file = std::make_shared<supernode::SharedFile>(fd);
    // From the current offset to the start of the piece after the run: with pieces of 100, 200 and
    // 300 bytes, nextPiece 1 and count 2, that is 600 - 100 = 500.
    const int32_t length = PieceOffset(segment, record.nextPiece() + count) - offset;
    const int32_t total = segment.size > 0 ? segment.size : offset + length;
    const int32_t sent = record.SendPieceFile(file, offset, length, total);
    kHlsServerSliceLog(
        kLogTrace,
        "Send piece data to player for channel(%s), segment id(%ld), piece index(%d/%d), size(%d/%d), result(%s), "
        "to(%s)",
        channel.id.c_str(), static_cast<long>(record.segmentId()), record.nextPiece() + count - 1,
        static_cast<int>(segment.pieces.size()), length, total, sent > 0 ? "OK" : "FAILED",
        record.connection()->ClientAddress().c_str());
    record.setNextPiece(record.nextPiece() + count);
    // offset belongs to ContinueRecord and must move together with nextPiece, or the length of the
    // next run would be wrong.
    offset += length;
    return true;
}

// Both the posted arrival pass and a connection's producer come in here some time after they were
// set up, so each condition is tested anew. A record whose channel, connection or segment has gone
// isn't sent anything and is left for the sweep or timeout to remove.
void HlsServer::ResumeRecord(const std::shared_ptr<ChannelNotify>& record) {
    if (std::find(waiting_.begin(), waiting_.end(), record) == waiting_.end()) return;
    std::shared_ptr<Channel> channel = manager_->FindChannelById(record->channelId());
    if (!channel || !ConnectionOpen(*record) || !channel->GetMeta().FindSegment(record->segmentId())) return;
    if (ContinueRecord(record, *channel)) waiting_.remove(record);
}

// A live player that still waits for a later segment keeps the channel's
// urgent point there when the event's own segment has nobody waiting.
void HlsServer::TriggerLiveUrgent(Channel& channel, int64_t segmentId) {
    // Takes the highest segment that a player of this channel waits for. If the event was for
    // segment 20 and a player waits for 23, the channel is read at 23 with 23 as the urgent
    // segment; if nobody waits beyond 20, nothing happens.
    int64_t latest = -1;
    for (const auto& record : waiting_) {
        if (record->channelId() == channel.id) latest = std::max(latest, record->segmentId());
    }
    if (latest < 0 || latest <= segmentId) return;
    kHlsServerSliceLog(kLogInfo,
                       "Trigger channel(%s) to update urgent(%ld to %ld) while connection broken or notify empty.",
                       channel.id.c_str(), static_cast<long>(segmentId), static_cast<long>(latest));
    bool discontinuity = false;
    int64_t pieceIndex = -1;
    int64_t size = 0;
    std::string ignored;
    // Called for its effect on the channel's urgent point; the data it returns isn't used.
    channel.ReadSegmentData(latest, latest, discontinuity, pieceIndex, size, ignored);
}

// Removes records whose channel is gone, whose segment is older than the first one in the live
// window, or whose connection has closed. With a window starting at segment 100, a live request
// for 97 is closed, because that segment can't arrive any more.
void HlsServer::SweepWaitingList() {
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ChannelNotify& record = **it;
        std::shared_ptr<Channel> channel = manager_->FindChannelById(record.channelId());
        bool close = false;
        if (!channel && ConnectionOpen(record) && record.segmentId() < 0 &&
            record.connection()->GetRequest().path == "/play") {
            // Still waiting for its playlist when another stream took the
            // one channel, or a stop came: an answer, not an empty reply.
            kHlsServerSliceLog(kLogInfo, "Refuse play request of closed channel(%s), connection(%s)",
                               record.channelId().c_str(), record.connection()->ClientAddress().c_str());
            AnswerNoChannel(record.connection().get());
            // The connection isn't closed here, since it has just been given an answer; only the
            // record goes.
            it = waiting_.erase(it);
            continue;
        }
        if (!channel) {
            kHlsServerSliceLog(kLogInfo, "Force close inactive notifier connection(%s), channel(%s), request(%s)",
                               record.connection()->ClientAddress().c_str(), record.channelId().c_str(),
                               record.connection()->GetRequest().path.c_str());
            close = true;
        } else if (channel->kind == Channel::kKindLive && record.segmentId() >= 0 &&
                   !channel->GetMeta().segments.empty() &&
                   record.segmentId() < channel->GetMeta().segments.front().id) {
            close = true;  // the segment has left the live window
        }
        if (close) record.connection()->Close();
        // Also catches connections that were closed elsewhere, for which close is still false.
        if (close || !ConnectionOpen(record)) {
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

// The first pass drops idle records and notes one candidate per on-demand channel; the second
// starts the far download for candidates that are close to the limit. Idle time is measured from
// the connection's last activity, not from when the record was added.
void HlsServer::CheckWaitingTimeouts() {
    // Rebuilt on each check, so a record that has left the waiting list since the last one can't
    // start a download.
    latestWaiting_.clear();
    const int64_t now = common::GetTickMicroseconds();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const std::shared_ptr<ChannelNotify>& record = *it;
        if (record->connection()->LastActivity() + notifyTimeout < now) {
            kHlsServerSliceLog(kLogError, "Notify from(%s) item timeout, channel(%s), segment id(%ld)",
                               record->connection()->ClientAddress().c_str(), record->channelId().c_str(),
                               static_cast<long>(record->segmentId()));
            record->connection()->Close();
            // record refers to the list element being erased, so it must not be used after this.
            it = waiting_.erase(it);
            continue;
        }
        std::shared_ptr<Channel> channel = manager_->FindChannelById(record->channelId());
        if (record->segmentId() >= 0 && channel && channel->kind == Channel::kKindVod &&
            !channel->GetMeta().segments.empty()) {
            NoteLatestWaiting(record);
        }
        ++it;
    }
    // A paused on-demand player keeps its connection idle; the channel uses
    // that time to download further ahead.
    const int64_t farAfter = notifyTimeout - notifyTimeout / 5;
    for (const auto& [channelId, record] : latestWaiting_) {
        std::shared_ptr<Channel> channel = manager_->FindChannelById(channelId);
        if (!channel || now - record->connection()->LastActivity() <= farAfter) continue;
        kHlsServerSliceLog(kLogInfo, "start far dowmload for channel(%s), segmentId(%ld), active time(%s)",
                           channelId.c_str(), static_cast<long>(record->segmentId()),
                           std::to_string(record->connection()->LastActivity()).c_str());
        channel->StartFarDownload(record->segmentId());
    }
}

// Keeps, per on-demand channel, the waiting record whose connection was
// active last: the one a paused player left behind.
void HlsServer::NoteLatestWaiting(const std::shared_ptr<ChannelNotify>& record) {
    const std::string activity = std::to_string(record->connection()->LastActivity());
    const long segment = static_cast<long>(record->segmentId());
    // The lookup adds an empty entry for a channel not seen in this check, which the next test
    // fills with its first record.
    std::shared_ptr<ChannelNotify>& entry = latestWaiting_[record->channelId()];
    if (!entry) {
        kHlsServerSliceLog(kLogTrace, "channel(%s), timestamp(%s), segment(%ld)", record->channelId().c_str(),
                           activity.c_str(), segment);
        entry = record;
        return;
    }
    // On equal times the record found first stays.
    const bool later = entry->connection()->LastActivity() < record->connection()->LastActivity();
    kHlsServerSliceLog(kLogTrace, "channel(%s), timestamp(%s/%s), segment(%ld), instead(%s)",
                       record->channelId().c_str(), activity.c_str(),
                       std::to_string(entry->connection()->LastActivity()).c_str(), segment, later ? "true" : "false");
    if (later) entry = record;
}

// The lowest segment anyone on the channel waits for, but never above startId: with startId 30 and
// records at 28, 33 and -1 the result is 28. Negative ids are playlist requests and would
// otherwise win every time.
int64_t HlsServer::GetUrgentSegment(int64_t startId, const std::string& channelId) const {
    int64_t urgent = startId;
    for (const auto& record : waiting_) {
        if (record->channelId() == channelId && record->segmentId() >= 0 && record->segmentId() < urgent) {
            urgent = record->segmentId();
        }
    }
    return urgent;
}

void HlsServer::CloseWaitingConnections() {
    for (const auto& record : waiting_) {
        if (record->connection()) record->connection()->Close();
    }
    waiting_.clear();
    // This map shares the records with the list and would keep them alive. An arrival pass that is
    // already queued finds its records off the list and sends nothing.
    latestWaiting_.clear();
}

// Fills in the request with the segment that covers its media time, and gives each failure its own
// code. The channel is found by the MD5 of the URL, taken after UnwrapLocalUrl has worked on it.
void HlsServer::ReadChannelSegment(ChannelSegmentRequest& request) {
    std::string url = request.url;
    std::string enc;
    UnwrapLocalUrl(url, enc);
    std::shared_ptr<Channel> channel = manager_->FindChannelById(common::MD5::HexString(url));
    supernode::MetaSegment* segment = channel ? channel->FindSegmentByTime(request.mediaTime) : nullptr;
    if (!channel) {
        request.code = ChannelSegmentRequest::kChannelNotFound;
        request.message = "Channel not found";
    } else if (segment == nullptr) {
        request.code = ChannelSegmentRequest::kSegmentNotFound;
        request.message = "Segment Not Found";
    } else {
        // The segment's times and picture size are filled in before its data is read, so the
        // caller has them even when the data is missing or incomplete.
        request.segmentId = segment->id;
        request.startTime = segment->startTime;
        request.duration = segment->duration;
        request.width = segment->picWidth;
        request.height = segment->picHeight;
        bool discontinuity = false;
        int64_t pieceIndex = -1;
        int64_t size = 0;
        if (!channel->ReadSegmentData(segment->id, -1, discontinuity, pieceIndex, size, request.data)) {
            request.code = ChannelSegmentRequest::kSegmentNotFound;
            request.message = "Segment Data Not Found";
        } else if (!request.data.empty() && request.data.size() == static_cast<size_t>(segment->size)) {
            // Success needs data of exactly the segment's size. Anything shorter, including none,
            // is reported as not ready, and what was read stays in request.data.
            request.code = ChannelSegmentRequest::kOk;
            request.message = "OK";
        } else {
            request.code = ChannelSegmentRequest::kSegmentNotReady;
            request.message = "Segment Data Not Ready";
        }
    }
    // Set last and for every outcome, when code and message are already in place.
    request.done = true;
}

}  // namespace core::entrance
