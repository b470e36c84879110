#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/common/ByteRange.h"

namespace core::supernode {
class HttpConnection;
class SharedFile;
}  // namespace core::supernode

namespace core::entrance {

// One player request waiting for channel data: a "/play" waiting for the
// playlist (segmentId -1) or a slice whose segment is still arriving. Keeps
// its connection alive and formats the byte-range answers.
class ChannelNotify {
public:
    ChannelNotify();

    // Reads the connection's "range" header; one that does not parse is
    // ignored (hasRange stays false). mark tags the trace line of a slice
    // request ("MARK") apart from a waiting record ("-").
    void ParseRange(bool mark);
    // A whole segment: 206 with the asked bytes, 416 when the range selects
    // none of them, else 200. Returns the body bytes handed on. The bytes
    // are handed to the connection as they are, never copied per answer.
    int32_t SendRange(std::string data);
    int32_t SendRange(std::shared_ptr<const std::string> data);
    // The same for a segment of size bytes held in an open file.
    int32_t SendRange(std::shared_ptr<const supernode::SharedFile> file, int64_t size);
    // A run of a growing segment that begins at offset; totalSize is the
    // segment's full size. Returns the bytes handed on.
    int32_t SendPiece(const std::string& data, int32_t offset, int32_t totalSize);
    // The same for length bytes at offset of a file that holds the segment
    // at its own offsets; they leave with sendfile, never read here.
    int32_t SendPieceFile(std::shared_ptr<const supernode::SharedFile> file, int32_t offset, int32_t length,
                          int32_t totalSize);

    const std::string& channelId() const { return channelId_; }
    void setChannelId(const std::string& id) { channelId_ = id; }
    int64_t segmentId() const { return segmentId_; }
    void setSegmentId(int64_t id) { segmentId_ = id; }
    int64_t createTime() const { return createTime_; }
    bool hasRange() const { return hasRange_; }
    const common::ByteRange& range() const { return range_; }
    int32_t nextPiece() const { return nextPiece_; }
    void setNextPiece(int32_t index) { nextPiece_ = index; }
    int32_t sentBytes() const { return sentBytes_; }
    void setSentBytes(int32_t bytes) { sentBytes_ = bytes; }
    int64_t streamedTo() const { return streamedTo_; }
    void setStreamedTo(int64_t bytes) { streamedTo_ = bytes; }
    const std::shared_ptr<supernode::HttpConnection>& connection() const { return connection_; }
    void setConnection(const std::shared_ptr<supernode::HttpConnection>& connection) { connection_ = connection; }

private:
    // Sends an answer with the body bytes [offset, offset + length).
    using BodySender = std::function<void(int32_t code, const char* details, int64_t offset, int64_t length,
                                          const std::map<std::string, std::string>& headers)>;
    int32_t SendRangeOf(int64_t size, const BodySender& send);
    void SendUnsatisfiable(int64_t size);
    // Sends bytes [from, from + length) of a run.
    using RunSender = std::function<void(int64_t from, int64_t length)>;
    // The part of the size-byte run at offset that the answer asks for,
    // after the answer's head when none went out yet.
    int32_t SendRun(int32_t offset, int32_t size, int32_t totalSize, const RunSender& send);
    std::string channelId_;
    int64_t segmentId_ = -1;
    int64_t createTime_ = 0;  // engine microseconds
    bool hasRange_ = false;
    common::ByteRange range_;
    int32_t nextPiece_ = 0;
    int32_t sentBytes_ = 0;  // 0 or less: no response header sent yet
    // Segment bytes handed on before the segment's single piece of unknown
    // size completed.
    int64_t streamedTo_ = 0;
    std::shared_ptr<supernode::HttpConnection> connection_;
    bool refused_ = false;  // a 416 went out; later runs are dropped
};

}  // namespace core::entrance
