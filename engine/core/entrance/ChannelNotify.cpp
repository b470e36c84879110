#include "engine/core/entrance/ChannelNotify.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/HttpConnection.h"

namespace core::entrance {

using common::Log;
using supernode::HttpConnection;

namespace {

const char* const kOctetStream = "application/octet-stream";

HttpConnection::HeaderMap RangeHeaders(const std::string& contentRange) {
    return {{"Accept-Ranges", "bytes"}, {"Content-Range", contentRange}};
}

std::string FormatContentRange(int32_t start, int32_t end, int32_t size) {
    char text[96];
    snprintf(text, sizeof(text), "bytes %d-%d/%d", start, end, size);
    return text;
}

std::string TrimmedCopy(std::string text) { return common::Trim(text); }

}  // namespace

ChannelNotify::ChannelNotify() : createTime(common::GetTickMicroseconds()) {}

void ChannelNotify::ParseRange(bool mark) {
    hasRange = false;
    if (!connection) return;
    const auto header = connection->headers.find("range");
    if (header == connection->headers.end()) return;
    std::string value = TrimmedCopy(header->second);
    const size_t equals = value.find('=');
    if (equals != std::string::npos) value = value.substr(equals + 1);
    std::string first;
    std::string second;
    const size_t dash = value.find('-');
    if (dash != std::string::npos) {
        first = TrimmedCopy(value.substr(0, dash));
        // Only the first range of a list is served.
        second = TrimmedCopy(value.substr(dash + 1, value.find(',', dash) - dash - 1));
    }
    hasRange = true;
    rangeStart = first.empty() ? -1 : common::ToInt(first, -1);
    rangeEnd = second.empty() ? -1 : common::ToInt(second, -1);
    Log::Instance()->Trace(
        "core::entrance::ChannelNotify(%d)::Detect %s range request, Range: %s, Parsed: bytes=%d - %d",
        __LINE__, mark ? "MARK" : "-", header->second.c_str(), rangeStart, rangeEnd);
}

ChannelNotify::Range ChannelNotify::ComputeRange(int32_t size) const {
    Range range;
    if (size <= 0) return range;
    range.end = rangeEnd >= 0 ? rangeEnd : size - 1;
    if (rangeStart >= 0) {
        range.start = rangeStart;
        range.end = std::min(range.end, size - 1);
        range.length = range.end < range.start ? 0 : range.end - range.start + 1;
    } else {
        // A suffix range: the last N bytes.
        range.length = range.end;
        range.end = size - 1;
        range.start = range.length < size ? size - range.length : 0;
    }
    if (range.start >= size) {
        range.start = range.end = size - 1;
        range.length = 0;
    }
    if (range.end < range.start) {
        range.end = range.start;
        range.length = 0;
    }
    return range;
}

bool ChannelNotify::RangeUnsatisfiable(int32_t size) const {
    return hasRange && size > 0 && rangeStart >= size;
}

void ChannelNotify::SendUnsatisfiable(int32_t size) {
    refused_ = true;
    connection->SendResponseWithHeaders(416, "Range Not Satisfiable", "text/plain", "",
                                        {{"Content-Range", "bytes */" + std::to_string(size)}});
    sentBytes = std::max(sentBytes, 1);
}

int32_t ChannelNotify::SendRange(const std::string& data) {
    if (!connection) return 0;
    const int32_t size = static_cast<int32_t>(data.size());
    int32_t bodySize = size;
    if (RangeUnsatisfiable(size)) {
        SendUnsatisfiable(size);
        return 0;
    }
    if (hasRange && size > 0) {
        const Range range = ComputeRange(size);
        const std::string body = data.substr(range.start, range.length);
        bodySize = static_cast<int32_t>(body.size());
        connection->SendResponseWithHeaders(
            206, "Partial Content", kOctetStream, body,
            RangeHeaders(FormatContentRange(range.start, range.end, size)));
        Log::Instance()->Trace(
            "core::entrance::ChannelNotify(%d)::Send data range data, segment(%ld), bytes=%d - %d/%d, sent %d/%d bytes to %s",
            __LINE__, static_cast<long>(segmentId), range.start, range.end, size, bodySize, size,
            connection->clientAddress.c_str());
    } else {
        connection->SendResponse(200, "OK", kOctetStream, data);
    }
    // A record that has answered never again counts as unanswered.
    sentBytes += std::max(bodySize, 1);
    return bodySize;
}

int32_t ChannelNotify::SendPiece(const std::string& data, int32_t offset, int32_t totalSize) {
    if (!connection || data.empty() || refused_) return 0;
    if (hasRange) return SendPieceInRange(data, offset, totalSize);
    const int32_t size = static_cast<int32_t>(data.size());
    if (sentBytes <= 0) {
        connection->SendPieceResponse(200, "OK", kOctetStream, data, static_cast<uint64_t>(totalSize),
                                      {});
    } else {
        connection->SendData(data);
    }
    sentBytes += size;
    return size;
}

int32_t ChannelNotify::SendPieceInRange(const std::string& data, int32_t offset,
                                        int32_t totalSize) {
    if (RangeUnsatisfiable(totalSize)) {
        if (sentBytes <= 0) SendUnsatisfiable(totalSize);
        return 0;
    }
    const Range range = ComputeRange(totalSize);
    const int32_t size = static_cast<int32_t>(data.size());
    const int32_t runEnd = offset + size - 1;
    if (runEnd < range.start || offset > range.end) return 0;
    const int32_t from = std::max(range.start - offset, 0);
    const int32_t to = std::min(range.end - offset, size - 1);
    const std::string part = data.substr(from, to - from + 1);
    const bool header = sentBytes <= 0;
    if (header) {
        connection->SendPieceResponse(
            206, "Partial Content", kOctetStream, part,
            static_cast<uint64_t>(range.end - range.start + 1),
            RangeHeaders(FormatContentRange(range.start, range.end, totalSize)));
    } else {
        connection->SendData(part);
    }
    const int32_t sent = static_cast<int32_t>(part.size());
    sentBytes += sent;
    Log::Instance()->Trace(
        "core::entrance::ChannelNotify(%d)::Send piece range data %s, segment(%ld), offset(%d), size(%d/%d), bytes=%d - %d/%d, from(%d - %d), header(%s), sent %d/%d bytes to %s",
        __LINE__, sent > 0 ? "OK" : "FAILED", static_cast<long>(segmentId), offset, size, totalSize,
        range.start, range.end, totalSize, from, to, header ? "yes" : "no", sent, totalSize,
        connection->clientAddress.c_str());
    return sent;
}

}  // namespace core::entrance
