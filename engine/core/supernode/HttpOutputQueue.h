#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <sys/uio.h>

#include "engine/core/supernode/SharedFile.h"

namespace core::supernode {

// The answer bytes a connection still has to write, in order, without
// copying bodies: owned texts (heads, small bodies), shared memory pieces
// and runs of an open file. Memory pieces are gathered for one scatter
// write; a file run goes out with sendfile.
class HttpOutputQueue {
public:
    // Texts up to this size join the owned text before them, so a head and a
    // small body leave as one piece.
    static constexpr size_t kJoinLimit = 16384;

    void Append(std::string text);
    // length bytes of bytes from offset; bytes stays alive until written.
    void Append(std::shared_ptr<const std::string> bytes, size_t offset, size_t length);
    void AppendFile(std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length);

    // Bytes not yet written.
    uint64_t Size() const { return size_; }
    bool Empty() const { return pieces_.empty(); }
    // Whether the first piece is a file run; then FileFd/FileOffset/FileLength
    // describe its unwritten rest.
    bool FrontIsFile() const { return !pieces_.empty() && pieces_.front().file != nullptr; }
    int FrontFd() const { return pieces_.front().file->fd(); }
    int64_t FrontFileOffset() const { return pieces_.front().fileOffset; }
    int64_t FrontFileLength() const { return static_cast<int64_t>(pieces_.front().length); }
    // Points out at the memory pieces at the front, at most max of them and
    // none past a file run; returns how many. They stay in place (no text
    // joins them) until the next Consume.
    size_t Gather(iovec* out, size_t max);
    // Whether a file run comes right after the first count pieces.
    bool FileFollows(size_t count) const { return count < pieces_.size() && pieces_[count].file; }
    // Drops bytes from the front once they are written.
    void Consume(uint64_t bytes);
    void Clear();

private:
    struct Piece {
        std::string text;                           // owned bytes, or
        std::shared_ptr<const std::string> shared;  // shared bytes, or
        std::shared_ptr<const SharedFile> file;     // a file run
        const char* data = nullptr;                 // memory pieces: next unwritten byte
        size_t length = 0;                          // unwritten bytes
        int64_t fileOffset = 0;                     // file runs: next unwritten offset
    };

    std::deque<Piece> pieces_;
    uint64_t size_ = 0;
    // Pieces handed out by Gather: a text joined to them could move their
    // bytes while the write is under way.
    size_t gathered_ = 0;
};

}  // namespace core::supernode
