#include "engine/core/supernode/HttpOutputQueue.h"

#include <algorithm>

namespace core::supernode {

void HttpOutputQueue::Append(std::string text) {
    if (text.empty()) return;
    size_ += text.size();
    if (pieces_.size() > gathered_) {
        Piece& last = pieces_.back();
        const bool joinable = !last.text.empty() && last.data == last.text.data() && last.length == last.text.size();
        if (joinable && text.size() <= kJoinLimit) {
            last.text += text;
            last.data = last.text.data();
            last.length = last.text.size();
            return;
        }
    }
    Piece piece;
    piece.text = std::move(text);
    pieces_.push_back(std::move(piece));
    Piece& added = pieces_.back();
    added.data = added.text.data();
    added.length = added.text.size();
}

void HttpOutputQueue::Append(std::shared_ptr<const std::string> bytes, size_t offset, size_t length) {
    if (!bytes || offset >= bytes->size()) return;
    length = std::min(length, bytes->size() - offset);
    if (length == 0) return;
    Piece piece;
    piece.data = bytes->data() + offset;
    piece.length = length;
    piece.shared = std::move(bytes);
    size_ += length;
    pieces_.push_back(std::move(piece));
}

void HttpOutputQueue::AppendFile(std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length) {
    if (!file || length <= 0) return;
    Piece piece;
    piece.file = std::move(file);
    piece.fileOffset = offset;
    piece.length = static_cast<size_t>(length);
    size_ += piece.length;
    pieces_.push_back(std::move(piece));
}

size_t HttpOutputQueue::Gather(iovec* out, size_t max) {
    size_t count = 0;
    for (const Piece& piece : pieces_) {
        if (count == max || piece.file) break;
        out[count].iov_base = const_cast<char*>(piece.data);
        out[count].iov_len = piece.length;
        ++count;
    }
    gathered_ = count;
    return count;
}

void HttpOutputQueue::Consume(uint64_t bytes) {
    gathered_ = 0;
    size_ -= std::min(bytes, size_);
    while (bytes > 0 && !pieces_.empty()) {
        Piece& front = pieces_.front();
        const size_t taken = static_cast<size_t>(std::min<uint64_t>(bytes, front.length));
        bytes -= taken;
        front.length -= taken;
        if (front.file) {
            front.fileOffset += static_cast<int64_t>(taken);
        } else {
            front.data += taken;
        }
        if (front.length == 0) pieces_.pop_front();
    }
}

void HttpOutputQueue::Clear() {
    pieces_.clear();
    size_ = 0;
    gathered_ = 0;
}

}  // namespace core::supernode
