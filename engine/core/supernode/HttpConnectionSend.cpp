// The answers of HttpConnection: their heads and the calls that queue them.
#include "engine/core/supernode/HttpConnection.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/HttpServer.h"

namespace core::supernode {

using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpConnectionSendLog{"core::supernode::HttpConnection"};

// The bytes of a response head besides its texts (status line, Server,
// Date, Last-Modified, Connection and Content-Type), with room to spare.
constexpr size_t kHeadFixedSize = 192;

// Texts written into a response head lose their line breaks, so no handler
// input can end a header line early or add one. A NUL byte ends the text, as
// it ends a C string.
void AppendHeaderText(std::string& out, std::string_view text) {
    const auto special = [](char ch) { return ch == '\r' || ch == '\n' || ch == '\0'; };
    if (std::none_of(text.begin(), text.end(), special)) {
        out.append(text);
        return;
    }
    for (const char ch : text) {
        if (ch == '\0') break;
        if (ch != '\r' && ch != '\n') out.push_back(ch);
    }
}

template <typename Number>
void AppendNumber(std::string& out, Number number) {
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, number).ptr);
}

void AppendHeaderLine(std::string& out, std::string_view name, std::string_view value) {
    AppendHeaderText(out, name);
    out.append(": ");
    AppendHeaderText(out, value);
    out.append("\r\n");
}

std::string HeaderLines(const HttpConnection::HeaderMap& headers) {
    std::string lines;
    for (const auto& [name, value] : headers) AppendHeaderLine(lines, name, value);
    return lines;
}

// "Content-Length: <length>\r\n" without a heap allocation of its own.
class LengthLine {
public:
    explicit LengthLine(uint64_t length) {
        constexpr std::string_view kName = "Content-Length: ";
        char* end = std::copy(kName.begin(), kName.end(), text_);
        end = std::to_chars(end, text_ + sizeof text_ - 2, length).ptr;
        *end++ = '\r';
        *end++ = '\n';
        size_ = static_cast<size_t>(end - text_);
    }
    std::string_view View() const { return {text_, size_}; }

private:
    char text_[48];
    size_t size_ = 0;
};

// The Date text changes once a second: the answers within it share it.
const std::string& HttpDateNow() {
    thread_local int64_t second = -1;
    thread_local std::string text;
    const int64_t now = common::GetSystemTimeMicroseconds() / 1000000;
    if (now != second) {
        second = now;
        text = common::FormatHttpDate(now, true);
    }
    return text;
}

}  // namespace

bool HttpConnection::CanSend() const {
    ENGINE_ASSERT_THREAD();
    return !closed_ && pendingRequests_ > 0;
}

// A HEAD answer is the head a GET would get, without its body.
bool HttpConnection::IsHeadRequest() const { return request_.method == "HEAD"; }

bool HttpConnection::BeginSend() {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    return true;
}

bool HttpConnection::BeginAnswer() {
    if (!BeginSend()) return false;
    keepAlive_ = keepAlive_ && (sentResponses_ + 1 < maxRequests_);
    return true;
}

void HttpConnection::FinishResponse() {
    --pendingRequests_;
    ++sentResponses_;
}

std::string HttpConnection::BuildHead(int32_t code, const std::string& details, const std::string& contentType,
                                      std::string_view lengthLines, std::string_view extraLines,
                                      bool lastModified) const {
    using namespace std::string_view_literals;
    const std::string& date = HttpDateNow();
    // An RTSP client reads only RTSP status lines.
    const std::string_view version = request_.protocol.compare(0, 5, "RTSP/") == 0 ? "RTSP/1.0 "sv : "HTTP/1.1 "sv;
    std::string head;
    head.reserve(kHeadFixedSize + details.size() + server_.name.size() + contentType.size() + lengthLines.size() +
                 extraLines.size());
    head.append(version);
    AppendNumber(head, code);
    head.append(" "sv);
    AppendHeaderText(head, details);
    head.append("\r\nServer: SuperNode "sv);
    AppendHeaderText(head, server_.name);
    head.append("/"sv);
    AppendNumber(head, kEngineVersionMajor);
    head.append("."sv);
    AppendNumber(head, kEngineVersionMinor);
    head.append("."sv);
    AppendNumber(head, kEngineVersionPatch);
    head.append("\r\nDate: "sv).append(date).append("\r\n"sv);
    if (lastModified) head.append("Last-Modified: "sv).append(date).append("\r\n"sv);
    head.append(keepAlive_ ? "Connection: keep-alive\r\n"sv : "Connection: close\r\n"sv);
    head.append(lengthLines);
    head.append("Content-Type: "sv);
    AppendHeaderText(head, contentType.empty() ? "text/plain"sv : std::string_view(contentType));
    head.append("\r\n"sv);
    head.append(extraLines);
    head.append("\r\n"sv);
    return head;
}

void HttpConnection::QueueCompleteHead(int32_t code, const std::string& details, const std::string& contentType,
                                       uint64_t length, const std::string& extraLines, uint64_t dataSize) {
    if (!quiet_) {
        kHttpConnectionSendLog(kLogTrace,
                               "[%s]Client(%s), send response, code(%d), "
                               "details(%s), type(%s), connection(%s), data(%d bytes)",
                               server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                               keepAlive_ ? "keep-alive" : "close", static_cast<int>(dataSize));
    }
    FinishResponse();
    output_.Append(BuildHead(code, details, contentType, LengthLine(length).View(), extraLines, false));
}

bool HttpConnection::SendSharedResponse(int32_t code, const std::string& details, const std::string& contentType,
                                        std::shared_ptr<const std::string> bytes, size_t offset, size_t length,
                                        const HeaderMap& extra) {
    if (!BeginAnswer()) return false;
    const size_t size = bytes ? bytes->size() : 0;
    length = offset < size ? std::min(length, size - offset) : 0;
    QueueCompleteHead(code, details, contentType, length, HeaderLines(extra), length);
    if (!IsHeadRequest()) output_.Append(std::move(bytes), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendFileResponse(int32_t code, const std::string& details, const std::string& contentType,
                                      std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length,
                                      const HeaderMap& extra) {
    if (!BeginAnswer()) return false;
    length = std::max<int64_t>(length, 0);
    const uint64_t size = static_cast<uint64_t>(length);
    QueueCompleteHead(code, details, contentType, size, HeaderLines(extra), size);
    if (!IsHeadRequest()) output_.AppendFile(std::move(file), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendResponseWithHeaders(int32_t code, const std::string& details, const std::string& contentType,
                                             std::string data, const HeaderMap& extra) {
    if (!BeginAnswer()) return false;
    std::string compressed;
    const char* encoding = nullptr;
    auto accept = request_.headers.find("accept-encoding");
    if (compress_ && contentType != "application/octet-stream" && accept != request_.headers.end() &&
        data.size() > kCompressThreshold) {
        const std::string accepted = common::ToLower(accept->second);
        const bool deflate = accepted.find("deflate") != std::string::npos;
        if (deflate || accepted.find("gzip") != std::string::npos) {
            const int result = Compression::GzipCompress(data.data(), data.size(), compressed, 9, !deflate);
            if (result == 0) encoding = deflate ? "deflate" : "gzip";
        }
    }
    std::string& payload = encoding ? compressed : data;
    std::string extraLines = encoding ? common::FormatString("Content-Encoding: %s\r\n", encoding) : std::string();
    extraLines += HeaderLines(extra);
    QueueCompleteHead(code, details, contentType, payload.size(), extraLines, data.size());
    if (!IsHeadRequest()) output_.Append(std::move(payload));
    DoWrite();
    return true;
}

bool HttpConnection::SendResponse(int32_t code, const std::string& details, const std::string& contentType,
                                  std::string data) {
    return SendResponseWithHeaders(code, details, contentType, std::move(data), {});
}

bool HttpConnection::SendRedirect(int32_t code, const std::string& details, const std::string& contentType,
                                  const std::string& location) {
    if (!BeginAnswer()) return false;
    kHttpConnectionSendLog(kLogTrace,
                           "[%s]Client(%s), send redirect response, code(%d), "
                           "details(%s), type(%s), connection(%s), redirect to(%s)",
                           server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                           keepAlive_ ? "keep-alive" : "close", location.c_str());
    std::string locationLine;
    AppendHeaderLine(locationLine, "Location", location);
    FinishResponse();
    Queue(BuildHead(code, details, contentType, "Content-Length: 0\r\n", locationLine, true));
    return true;
}

bool HttpConnection::SendPieceResponse(int32_t code, const std::string& details, const std::string& contentType,
                                       const std::string& firstData, uint64_t totalLength, const HeaderMap& extra) {
    if (!BeginAnswer()) return false;
    kHttpConnectionSendLog(kLogTrace,
                           "[%s]Client(%s), send piece response, code(%d), "
                           "details(%s), type(%s), connection(%s), data(%d/%d bytes)",
                           server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                           keepAlive_ ? "keep-alive" : "close", static_cast<int>(firstData.size()),
                           static_cast<int>(totalLength));
    std::string head = BuildHead(code, details, contentType, LengthLine(totalLength).View(), HeaderLines(extra), true);
    if (!IsHeadRequest()) head += firstData;
    Queue(std::move(head));
    return true;
}

bool HttpConnection::SendData(std::string data) {
    if (!BeginSend()) return false;
    if (data.empty()) {
        FinishResponse();
        DoWrite();  // closes a connection without keep-alive once all is out
        return true;
    }
    if (!IsHeadRequest()) Queue(std::move(data));
    return true;
}

bool HttpConnection::SendShared(std::shared_ptr<const std::string> bytes, size_t offset, size_t length) {
    if (!BeginSend()) return false;
    if (IsHeadRequest()) return true;
    output_.Append(std::move(bytes), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendFile(std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length) {
    if (!BeginSend()) return false;
    if (IsHeadRequest()) return true;
    output_.AppendFile(std::move(file), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendChunkedResponse(int32_t code, const std::string& details, const std::string& contentType,
                                         const std::string& firstChunk, const HeaderMap& extra) {
    if (!BeginAnswer()) return false;
    kHttpConnectionSendLog(kLogTrace,
                           "[%s]Client(%s), send chunk response, code(%d), "
                           "details(%s), type(%s), connection(%s), data(%d bytes)",
                           server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                           keepAlive_ ? "keep-alive" : "close", static_cast<int>(firstChunk.size()));
    Queue(BuildHead(code, details, contentType, "Transfer-Encoding: chunked\r\n", HeaderLines(extra), true));
    return SendChunk(firstChunk);
}

bool HttpConnection::SendChunk(const std::string& data) {
    if (!BeginSend()) return false;
    if (data.empty()) {
        FinishResponse();
        Queue(IsHeadRequest() ? std::string() : std::string("0\r\n\r\n"));
        return true;
    }
    if (!IsHeadRequest()) {
        Queue(common::FormatString("%X\r\n", static_cast<unsigned>(data.size())) + data + "\r\n");
    }
    return true;
}

void HttpConnection::Queue(std::string bytes) {
    output_.Append(std::move(bytes));
    DoWrite();
}

void HttpConnection::ReleaseWrites() {
    holdWrites_ = false;
    DoWrite();
    heldTime_ = 0;
}

// The answers sent from a handler inside the read step, and the sends
// between HoldWrites and ReleaseWrites, happen in one step of the engine
// thread, microseconds apart: the clock is read once for them all.
int64_t HttpConnection::StepTime() {
    if (readTime_ != 0) return readTime_;
    if (heldTime_ != 0) return heldTime_;
    const int64_t now = common::GetTickMicroseconds();
    if (holdWrites_) heldTime_ = now;
    return now;
}

}  // namespace core::supernode
