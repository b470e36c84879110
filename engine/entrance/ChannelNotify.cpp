#include "engine/entrance/ChannelNotify.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/SharedFile.h"

namespace core::entrance {

using namespace core::common::log_names;
using supernode::HttpConnection;

namespace {

constexpr LogScope kChannelNotifyLog{"core::entrance::ChannelNotify"};

const char* const kOctetStream = "application/octet-stream";

HttpConnection::HeaderMap RangeHeaders(const std::string& contentRange) {
    return {{"Accept-Ranges", "bytes"}, {"Content-Range", contentRange}};
}

std::string FormatContentRange(const common::ByteRange::Span& span, int64_t size) {
    char text[96];
    snprintf(text, sizeof(text), "bytes %ld-%ld/%ld", static_cast<long>(span.first), static_cast<long>(span.last),
             static_cast<long>(size));
    return text;
}

}  // namespace

ChannelNotify::ChannelNotify() : createTime_(common::GetTickMicroseconds()) {}

void ChannelNotify::ParseRange(bool mark) {
    hasRange_ = false;
    if (!connection_) return;
    const auto header = connection_->GetRequest().headers.find("range");
    if (header == connection_->GetRequest().headers.end()) return;
    hasRange_ = common::ByteRange::Parse(header->second, range_);
    kChannelNotifyLog(kLogTrace, "Detect %s range request, Range: %s, Parsed: bytes=%ld - %ld", mark ? "MARK" : "-",
                      header->second.c_str(), static_cast<long>(range_.first),
                      static_cast<long>(range_.suffixLength >= 0 ? range_.suffixLength : range_.last));
}

void ChannelNotify::SendUnsatisfiable(int64_t size) {
    refused_ = true;
    connection_->SendResponseWithHeaders(416, "Range Not Satisfiable", "text/plain", "",
                                         {{"Content-Range", "bytes */" + std::to_string(size)}});
    sentBytes_ = std::max(sentBytes_, 1);
}

int32_t ChannelNotify::SendRange(std::string data) {
    return SendRange(std::make_shared<const std::string>(std::move(data)));
}

int32_t ChannelNotify::SendRange(std::shared_ptr<const std::string> data) {
    if (!connection_) return 0;
    const int64_t size = static_cast<int64_t>(data->size());
    return SendRangeOf(size, [this, &data](int32_t code, const char* details, int64_t offset, int64_t length,
                                           const HttpConnection::HeaderMap& headers) {
        connection_->SendSharedResponse(code, details, kOctetStream, data, static_cast<size_t>(offset),
                                        static_cast<size_t>(length), headers);
    });
}

int32_t ChannelNotify::SendRange(std::shared_ptr<const supernode::SharedFile> file, int64_t size) {
    if (!connection_) return 0;
    return SendRangeOf(size, [this, &file](int32_t code, const char* details, int64_t offset, int64_t length,
                                           const HttpConnection::HeaderMap& headers) {
        connection_->SendFileResponse(code, details, kOctetStream, file, offset, length, headers);
    });
}

int32_t ChannelNotify::SendRangeOf(int64_t size, const BodySender& send) {
    int32_t bodySize = static_cast<int32_t>(size);
    if (hasRange_) {
        common::ByteRange::Span span;
        if (!range_.Resolve(size, span)) {
            SendUnsatisfiable(size);
            return 0;
        }
        bodySize = static_cast<int32_t>(std::min<int64_t>(span.Length(), size - span.first));
        send(206, "Partial Content", span.first, bodySize, RangeHeaders(FormatContentRange(span, size)));
        kChannelNotifyLog(kLogTrace, "Send data range data, segment(%ld), bytes=%ld - %ld/%ld, sent %d/%ld bytes to %s",
                          static_cast<long>(segmentId_), static_cast<long>(span.first), static_cast<long>(span.last),
                          static_cast<long>(size), bodySize, static_cast<long>(size),
                          connection_->ClientAddress().c_str());
    } else {
        send(200, "OK", 0, size, {});
    }
    // A record that has answered never again counts as unanswered.
    sentBytes_ += std::max(bodySize, 1);
    return bodySize;
}

int32_t ChannelNotify::SendPiece(const std::string& data, int32_t offset, int32_t totalSize) {
    if (!connection_ || data.empty()) return 0;
    return SendRun(offset, static_cast<int32_t>(data.size()), totalSize, [this, &data](int64_t from, int64_t length) {
        connection_->SendData(data.substr(static_cast<size_t>(from), static_cast<size_t>(length)));
    });
}

int32_t ChannelNotify::SendPieceFile(std::shared_ptr<const supernode::SharedFile> file, int32_t offset, int32_t length,
                                     int32_t totalSize) {
    if (!connection_ || !file || length <= 0) return 0;
    return SendRun(offset, length, totalSize, [this, &file, offset](int64_t from, int64_t count) {
        connection_->SendFile(file, offset + from, count);
    });
}

int32_t ChannelNotify::SendRun(int32_t offset, int32_t size, int32_t totalSize, const RunSender& send) {
    if (refused_) return 0;
    int64_t from = 0;
    int64_t to = size - 1;
    common::ByteRange::Span span;
    if (hasRange_) {
        if (!range_.Resolve(totalSize, span)) {
            if (sentBytes_ <= 0) SendUnsatisfiable(totalSize);
            return 0;
        }
        if (offset + static_cast<int64_t>(size) - 1 < span.first || offset > span.last) return 0;
        from = std::max<int64_t>(span.first - offset, 0);
        to = std::min<int64_t>(span.last - offset, size - 1);
    }
    const bool header = sentBytes_ <= 0;
    if (header) connection_->HoldWrites();
    if (header && hasRange_) {
        connection_->SendPieceResponse(206, "Partial Content", kOctetStream, "", static_cast<uint64_t>(span.Length()),
                                       RangeHeaders(FormatContentRange(span, totalSize)));
    } else if (header) {
        connection_->SendPieceResponse(200, "OK", kOctetStream, "", static_cast<uint64_t>(totalSize), {});
    }
    const int32_t sent = static_cast<int32_t>(to - from + 1);
    send(from, sent);
    if (header && connection_) connection_->ReleaseWrites();
    sentBytes_ += sent;
    if (hasRange_) {
        kChannelNotifyLog(
            kLogTrace,
            "Send piece range data %s, segment(%ld), offset(%d), size(%d/%d), bytes=%ld - %ld/%d, from(%ld - %ld), "
            "header(%s), sent %d/%d bytes to %s",
            sent > 0 ? "OK" : "FAILED", static_cast<long>(segmentId_), offset, size, totalSize,
            static_cast<long>(span.first), static_cast<long>(span.last), totalSize, static_cast<long>(from),
            static_cast<long>(to), header ? "yes" : "no", sent, totalSize, connection_->ClientAddress().c_str());
    }
    return sent;
}

}  // namespace core::entrance
