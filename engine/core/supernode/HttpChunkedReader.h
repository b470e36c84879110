#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core::supernode {

// The framing of a chunked body (RFC 9112 section 7.1), read from the front
// of the bytes received so far, one unit a call: a size line, a run of a
// chunk's data, or the line end after the data. Data is handed back where
// it lies, so the caller copies each body byte once; only a size line or a
// line end cut by a receive has to wait for more bytes. The trailer after
// the last chunk is not read: the body ends with the last chunk's size line.
class HttpChunkedReader {
public:
    enum class Status {
        kNeedMore,  // no whole unit at the front: wait for more bytes
        kTaken,     // consumed bytes were read (data among them or not)
        kInvalid,   // a framing error; ShownLine() says where
        kTooLarge,  // a chunk announced more data than the room given
    };

    struct Step {
        Status status = Status::kNeedMore;
        size_t consumed = 0;
        // The body's next bytes, inside the bytes given.
        std::string_view data;
        // A chunk is over: its data and the line end after it were read, or
        // the size line of the last (empty) chunk was.
        bool chunkEnded = false;
    };

    // Reads one unit from the front of received; room is how many more data
    // bytes the body may take.
    Step Read(std::string_view received, int64_t room);
    // The last chunk has been read: the body is whole.
    bool Done() const { return part_ == Part::kDone; }
    // For the line of a refusal: the offending size line (or that of the
    // chunk whose data was not followed by a line end), safe to print.
    const std::string& ShownLine() const { return shownLine_; }
    // The size the last size line announced.
    int64_t AnnouncedSize() const { return announced_; }

private:
    enum class Part { kSizeLine, kData, kDataEnd, kDone };

    Step ReadSizeLine(std::string_view received, int64_t room);
    Step ReadData(std::string_view received);
    Step ReadDataEnd(std::string_view received);

    Part part_ = Part::kSizeLine;
    int64_t dataLeft_ = 0;  // of the current chunk
    int64_t announced_ = 0;
    std::string shownLine_;
};

}  // namespace core::supernode
