#include "engine/core/supernode/HttpConnection.h"

#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/SocketAddress.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <list>
#include <string_view>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/HttpRequestTarget.h"
#include "engine/core/supernode/HttpServer.h"
#include "platform/foundation/Post.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpConnectionLog{"core::supernode::HttpConnection"};

// Most bytes one sendfile call is asked for; the socket takes less anyway.
constexpr size_t kMaxFileRunWrite = 1 << 30;

// DataStep's result for a refused request: read nothing more.
constexpr int kRefused = -2;

// The bytes of a response head besides its texts (status line, Server,
// Date, Last-Modified, Connection and Content-Type), with room to spare.
constexpr size_t kHeadFixedSize = 192;

// Most bytes of a refused request read and dropped before closing.
constexpr size_t kMaxDiscardSize = 16 * 1048576;

// The interim answer that tells a client waiting to send its body to go on.
constexpr std::string_view kContinueAnswer = "HTTP/1.1 100 Continue\r\n\r\n";

// The status line text of each refusal a request head can earn.
const char* RefusalText(int32_t code) {
    switch (code) {
        case 413: return "Payload Too Large";
        case 501: return "Not Implemented";
        default: return "Bad Request";
    }
}

// The body length a request head declares (RFC 9112 section 6.3), or the
// status that refuses the head: 400 for a Content-Length that is no plain
// decimal number, for copies that disagree, and for one beside a
// Transfer-Encoding (a sign of request smuggling); 501 for a
// Transfer-Encoding alone, as no body here is read in chunks.
int32_t ReadBodyLength(const HttpHead& head, int64_t& length) {
    bool declared = false;
    bool transferCoded = false;
    for (const auto& [name, value] : head.fields) {
        transferCoded = transferCoded || name == "transfer-encoding";
        if (name != "content-length") continue;
        int64_t copy = 0;
        if (!common::ParseDecimal64(value, copy) || (declared && copy != length)) return 400;
        length = copy;
        declared = true;
    }
    if (transferCoded) return declared ? 400 : 501;
    return 0;
}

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

bool IsQuietPath(const std::string& path) {
    return path.find("/state/") != std::string::npos || path.find("/report/") != std::string::npos ||
           path.find("/speed/") != std::string::npos;
}

}  // namespace

HttpConnection::HttpConnection(HttpServer& server, boost::asio::io_context& ioService)
    : keepAlive_(server.GetSettings().keepAlive),
      maxRequests_(server.GetSettings().maxRequests),
      server_(server),
      ioPool_(server.IoPool()),
      io_(ioPool_->Take()),
      output_(io_->output) {}

HttpConnection::~HttpConnection() { ioPool_->Give(std::move(io_)); }

void HttpConnection::Start() { Start(common::GetTickMicroseconds()); }

void HttpConnection::Start(int64_t now) {
    ENGINE_ASSERT_THREAD();
    closed_ = readingBody_ = quiet_ = reading_ = false;
    refused_ = 0;
    continueDue_ = false;
    requestStartTime_ = 0;
    keepAlive_ = server_.GetSettings().keepAlive;
    maxRequests_ = server_.GetSettings().maxRequests;
    pendingRequests_ = sentResponses_ = 0;
    io_->offset = io_->count = 0;
    request_.contentLength = 0;
    lastActivity_ = now;
    // The server names the peer as it adopts the connection.
    if (clientAddress_.empty()) clientAddress_ = EndpointText(io_->peer);
    // A request that came with the connection is answered in this step.
    BeginStep(now);
    if (!ReadNow()) DoRead();
    DoWrite();
    EndStep();
}

// One receive that does not wait; false when nothing was there yet. What
// came, or the end of the stream, is handled as a receive that completed.
bool HttpConnection::ReadNow() {
    if (!CanRead()) return true;
    const ssize_t got = recv(io_->Handle(), io_->buffer.data(), io_->buffer.size(), MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (got > 0) {
        Received(static_cast<size_t>(got));
    } else if (got == 0) {
        const boost::system::error_code ended = boost::asio::error::eof;
        OnRead(ended.value(), true, ended.message(), 0);
    } else {
        const int code = errno;
        OnRead(code, false, std::strerror(code), 0);
    }
    return true;
}

// Within a step a write that completes at once is finished when the step
// ends, not in a turn of its own: the request, its answer and the close of
// the connection take one turn of the engine.
void HttpConnection::BeginStep(int64_t now) {
    readTime_ = now;
    inStep_ = true;
}

void HttpConnection::EndStep() {
    readTime_ = 0;
    inStep_ = false;
    if (!stepWrite_) return;
    const WriteResult done = *stepWrite_;
    stepWrite_.reset();
    writing_ = false;
    if (!closed_) FinishWrite(done);
}

void HttpConnection::Close() { CloseSocket(true); }

void HttpConnection::CloseSocket(bool shutdownFirst) {
    closed_ = true;
    reading_ = false;
    // The producer may hold this connection; letting go ends the cycle.
    producer_ = nullptr;
    // What was not written is of no use any more; its memory goes back now,
    // not when the last reference to the connection does.
    output_.Clear();
    input_.clear();
    request_.body.clear();
    AccountHeldBytes();
    io_->Close(shutdownFirst);
    if (auto handler = std::move(closeHandler_)) {
        closeHandler_ = nullptr;
        handler();
    }
}

bool HttpConnection::IsOpen() const { return io_->IsOpen(); }

bool HttpConnection::IsIdle() const {
    return pendingRequests_ <= 0 && !writing_ && PendingOutput() == 0 && requestStartTime_ == 0;
}

bool HttpConnection::IsReadingRequest() const {
    return requestStartTime_ != 0 && pendingRequests_ <= 0 && !writing_ && PendingOutput() == 0;
}

const char* HttpConnection::Overdue(int64_t now) const {
    // A request waiting behind an answer is not the client's delay.
    const bool reading = requestStartTime_ != 0 && pendingRequests_ <= 0 && !producer_;
    if (reading && now - requestStartTime_ > server_.GetSettings().requestTimeout) return "request";
    if (writing_ && now - writeTime_ > server_.GetSettings().writeTimeout) return "write";
    return nullptr;
}

size_t HttpConnection::PendingOutput() const { return static_cast<size_t>(output_.Size()); }

void HttpConnection::SetProducer(Producer more) {
    ENGINE_ASSERT_THREAD();
    if (closed_) return;
    producer_ = std::move(more);
    auto self = shared_from_this();
    foundation::post(io_->context, [self] { self->OfferRoom(); });
}

void HttpConnection::ClearProducer() {
    if (!producer_) return;
    producer_ = nullptr;
    // Requests that arrived behind the streamed answer are parsed now.
    auto self = shared_from_this();
    foundation::post(io_->context, [self] {
        if (self->closed_ || self->producer_) return;
        if (self->ProcessReceived()) self->DoRead();
    });
}

// Asks the producer for more while the peer keeps up.
void HttpConnection::OfferRoom() {
    if (!producer_ || !WantsMore()) return;
    Producer more = producer_;
    more(*this);
}

void HttpConnection::SetKeepAlive(bool on, int32_t requests) {
    keepAlive_ = on;
    if (on && requests > 0) maxRequests_ = requests;
}

void HttpConnection::CloseAndRemove(bool shutdownFirst) {
    CloseSocket(shutdownFirst);
    server_.RemoveConnection(shared_from_this());
}

bool HttpConnection::CanRead() const {
    // Nothing more is read while an answer streams or the peer does not take
    // what is written: requests behind it would only pile up answers.
    if (closed_ || reading_ || !io_->IsOpen() || producer_ || !WantsMore()) return false;
    // Once the answer that ends the connection is queued no request is
    // answered any more: a read would only cost a call that mostly finds
    // nothing.
    return !HasQueuedLastAnswer() || endsWithPeer_;
}

// "100 Continue" is no answer: the body it asked for and the answer to come
// still keep the connection.
bool HttpConnection::HasQueuedLastAnswer() const { return !keepAlive_ && pendingRequests_ <= 0 && sentResponses_ > 0; }

void HttpConnection::DoRead() {
    if (!CanRead()) return;
    reading_ = true;
    auto self = shared_from_this();
    io_->Reactor().async_read_some(boost::asio::buffer(io_->buffer), [self](const boost::system::error_code& error,
                                                                            size_t bytes) {
        self->reading_ = false;
        if (self->closed_) return;
        // The error's text is made only for an error.
        self->OnRead(error.value(), error == boost::asio::error::eof, error ? error.message() : std::string(), bytes);
    });
}

void HttpConnection::OnRead(int errorCode, bool endOfStream, const std::string& errorText, size_t bytes) {
    if (errorCode != 0) {
        kHttpConnectionLog(kLogTrace,
                           "[%s]Read failed from(%s), %d bytes inprogress "
                           "(%u:%s)",
                           server_.name.c_str(), clientAddress_.c_str(), static_cast<int>(input_.size() + io_->count),
                           static_cast<unsigned>(errorCode), errorText.c_str());
        // The client finished sending; its pending answers still go out.
        if (endOfStream && pendingRequests_ > 0 && !endsWithPeer_) return;
        CloseAndRemove();
        return;
    }
    BeginStep(common::GetTickMicroseconds());
    Received(bytes);
    EndStep();
}

// The handlers run within the step: their answers take its time.
void HttpConnection::Received(size_t bytes) {
    lastActivity_ = readTime_;
    if (requestStartTime_ == 0) requestStartTime_ = lastActivity_;
    io_->offset = 0;
    io_->count = bytes;
    if (ProcessReceived()) DoRead();
}

// Runs the data steps over what was received and tells the server what is
// held for the request still unfinished; false when the connection must
// read nothing more.
bool HttpConnection::ProcessReceived() {
    const bool more = RunDataSteps();
    if (closed_) return false;
    if (!AccountHeldBytes()) {
        CloseAndRemove();
        return false;
    }
    return more;
}

bool HttpConnection::RunDataSteps() {
    while (!closed_ && (io_->count > 0 || !input_.empty())) {
        if (producer_) {
            StashReceived();
            return true;
        }
        const int result = DataStep();
        if (result == kRefused) return false;
        if (result < 0) {
            CloseAndRemove();
            return false;
        }
        if (result == 0) break;
    }
    if (input_.empty() && !readingBody_) requestStartTime_ = 0;
    return !closed_;
}

// An emptied buffer gives its memory back at once, so a client that once
// sent a large head or body holds nothing while it waits.
void HttpConnection::ReleaseEmptyBuffers() {
    if (input_.empty()) std::string().swap(input_);
    if (request_.body.empty()) std::string().swap(request_.body);
}

// Only the memory of a request still being read counts.
int64_t HttpConnection::HeldBytes() const {
    const size_t held =
        (input_.empty() ? 0 : input_.capacity()) + (request_.body.empty() ? 0 : request_.body.capacity());
    return static_cast<int64_t>(held);
}

bool HttpConnection::AccountHeldBytes() {
    ReleaseEmptyBuffers();
    const int64_t held = HeldBytes();
    const int64_t change = held - heldReported_;
    heldReported_ = held;
    // A connection that gave back all it held has nothing to tell: its
    // server may be gone already.
    return change == 0 || server_.HoldUnfinished(*this, change);
}

void HttpConnection::StashReceived() {
    input_.append(io_->buffer.data() + io_->offset, io_->count);
    io_->offset = 0;
    io_->count = 0;
}

// One step over the bytes not yet read as request: a head, or as much of
// the body as came. Returns the bytes taken, 0 when more must come first,
// -1 when the connection must close, kRefused when it is answered and closes.
int HttpConnection::DataStep() {
    const std::string_view data = UnreadInput();
    if (static_cast<int64_t>(data.size()) > kMaxPendingSize) {
        kHttpConnectionLog(kLogInfo, "[%s]Read invalid data length(%d/%d) from(%s)", server_.name.c_str(),
                           static_cast<int>(data.size()), static_cast<int>(kMaxPendingSize), clientAddress_.c_str());
        return -1;
    }
    const bool headStep = !readingBody_;
    const int result = headStep ? HeadStep(data) : BodyStep(data);
    if (result <= 0) {
        if (result == 0) StashReceived();
        return result;
    }
    DropUnread(static_cast<size_t>(result));
    if (refused_ != 0) {
        RefuseRequest(refused_, RefusalText(refused_));
        return kRefused;
    }
    if (headStep && continueDue_) {
        QueueContinue();
        DoWrite();
    }
    if (static_cast<int64_t>(request_.body.size()) >= request_.contentLength) Dispatch();
    return result;
}

// What came is joined to what is stashed, so a step reads one run of bytes.
std::string_view HttpConnection::UnreadInput() {
    if (input_.empty()) return {io_->buffer.data() + io_->offset, io_->count};
    StashReceived();
    return input_;
}

void HttpConnection::DropUnread(size_t bytes) {
    if (!input_.empty()) {
        input_.erase(0, bytes);
        return;
    }
    io_->offset += bytes;
    io_->count -= bytes;
}

// Returns the head's size once it is read whole; the body follows.
int HttpConnection::HeadStep(std::string_view data) {
    if (data.size() < 4) return 0;
    // Read into the socket's own head, whose lists keep their memory.
    HttpHead& parsed = io_->head;
    size_t length = 0;
    switch (parsed.Take(data, static_cast<size_t>(kMaxHeaderSize), length)) {
        case HttpHead::Status::kIncomplete: return 0;
        case HttpHead::Status::kTooLong:
            kHttpConnectionLog(kLogTrace,
                               "[%s]Read invalid shakehand header length(%d/%d) "
                               "from(%s)",
                               server_.name.c_str(), static_cast<int>(data.size()), static_cast<int>(kMaxHeaderSize),
                               clientAddress_.c_str());
            RefuseRequest(431, "Request Header Fields Too Large");
            return kRefused;
        case HttpHead::Status::kNoLine:
            kHttpConnectionLog(kLogInfo, "[%s]Invalid query size(%d) from(%s)", server_.name.c_str(), 0,
                               clientAddress_.c_str());
            return -1;
        case HttpHead::Status::kRead: break;
    }
    if (!ParseHead(parsed)) return -1;
    readingBody_ = true;
    return static_cast<int>(length);
}

// Body bytes are taken as they come, one by one if that is how they come.
int HttpConnection::BodyStep(std::string_view data) {
    const size_t missing = static_cast<size_t>(request_.contentLength) - request_.body.size();
    const size_t take = std::min(data.size(), missing);
    request_.body.append(data.data(), take);
    // The body comes: its client waits for nothing.
    continueDue_ = false;
    return static_cast<int>(take);
}

bool HttpConnection::ParseHead(HttpHead& parsed) {
    std::vector<std::string>& parts = parsed.start;
    if (parts.size() != 3) {
        kHttpConnectionLog(kLogInfo,
                           "[%s]Invalid query size(%d) from(%s), first line "
                           "error",
                           server_.name.c_str(), static_cast<int>(parts.size()), clientAddress_.c_str());
        return false;
    }
    request_.method = std::move(parts[0]);
    request_.url = std::move(parts[1]);
    request_.protocol = std::move(parts[2]);
    // A NUL byte in the path or a query value could cut a file name or URL
    // short further on: such a request is refused whatever its route.
    const bool cleanTarget = ParseTarget();

    request_.contentLength = 0;
    // A length that cannot be trusted is refused rather than collected
    // forever or read as another length.
    const int32_t framing = ReadBodyLength(parsed, request_.contentLength);
    refused_ = cleanTarget ? framing : 400;
    request_.headers.clear();
    for (auto& [name, value] : parsed.fields) {
        if (name == "connection" && keepAlive_) keepAlive_ = common::CompareString(value, "keep-alive", true) == 0;
        request_.headers.insert_or_assign(std::move(name), std::move(value));
    }
    // A body larger than its route reads is refused before it is read.
    if (refused_ == 0 && request_.contentLength > MaxBodySize()) refused_ = 413;
    if (refused_ != 0) request_.contentLength = 0;
    // A client that asks before it sends its body (RFC 9110 section 10.1.1)
    // is told to go on once the body will be read; a refused one gets its
    // final answer at once instead.
    continueDue_ = request_.contentLength > 0 && ExpectsContinue();
    quiet_ = IsQuietPath(request_.path);
    if (!quiet_) {
        kHttpConnectionLog(kLogInfo,
                           "[%s]Client(%s), query full url(%s), method(%s), "
                           "%d params, %d header(s), content-length %d bytes",
                           server_.name.c_str(), clientAddress_.c_str(), request_.url.c_str(), request_.method.c_str(),
                           static_cast<int>(request_.params.size()), static_cast<int>(request_.headers.size()),
                           static_cast<int>(request_.contentLength));
    }
    return true;
}

// HTTP/1.0 had no such expectation: there it is ignored.
bool HttpConnection::ExpectsContinue() const {
    const auto expect = request_.headers.find("expect");
    return expect != request_.headers.end() && request_.protocol == "HTTP/1.1" &&
           common::CompareString(expect->second, "100-continue", true) == 0;
}

// The interim answer is queued only behind every answer before it, so it
// never passes one: while one is still to come, DoWrite offers it again once
// it is queued. A client that sends its body unasked, and one whose
// connection ends with the answers before, are not told to go on.
void HttpConnection::QueueContinue() {
    if (closed_ || pendingRequests_ > 0) return;
    continueDue_ = false;
    const bool answered = keepAlive_ || sentResponses_ <= 0;
    if (answered && io_->count == 0 && input_.empty()) output_.Append(std::string(kContinueAnswer));
}

int64_t HttpConnection::MaxBodySize() const {
    const HttpConnectionListener* handler = server_.listener;
    return handler == nullptr ? kMaxRequestBodySize : std::min(kMaxRequestBodySize, handler->MaxBodySize(*this));
}

bool HttpConnection::ParseTarget() { return ParseRequestTarget(request_.url, request_.path, request_.params); }

// The request read whole goes to the handler; the next one starts.
void HttpConnection::Dispatch() {
    continueDue_ = false;
    ++pendingRequests_;
    HttpConnectionListener* handler = server_.listener;
    if (handler == nullptr || !handler->HandleRequest(this)) {
        SendResponseWithHeaders(404, "Not Found", "", "404 - Page Not Found", {});
    }
    readingBody_ = false;
    request_.contentLength = 0;
    request_.body.clear();
    // The next request's clock starts with its first byte.
    requestStartTime_ = 0;
    if (io_->count > 0 || !input_.empty()) requestStartTime_ = common::GetTickMicroseconds();
}

// Answers and then closes: the rest of what the client sends is not read.
void HttpConnection::RefuseRequest(int32_t code, const char* details) {
    kHttpConnectionLog(kLogInfo,
                       "[%s]Client(%s), refused request(%d %s), "
                       "content-length(%s) of url(%s)",
                       server_.name.c_str(), clientAddress_.c_str(), code, details,
                       request_.headers["content-length"].c_str(), request_.url.c_str());
    refused_ = code;
    readingBody_ = false;
    // What follows the refused head is never read.
    input_.clear();
    requestStartTime_ = 0;
    ++pendingRequests_;
    keepAlive_ = false;
    SendResponse(code, details, "", common::FormatString("%d - %s", code, details));
}

bool HttpConnection::CanSend() const {
    ENGINE_ASSERT_THREAD();
    return !closed_ && pendingRequests_ > 0;
}

// A HEAD answer is the head a GET would get, without its body.
bool HttpConnection::IsHeadRequest() const { return request_.method == "HEAD"; }

void HttpConnection::BeginResponse() { keepAlive_ = keepAlive_ && (sentResponses_ + 1 < maxRequests_); }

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

bool HttpConnection::QueueCompleteHead(int32_t code, const std::string& details, const std::string& contentType,
                                       uint64_t length, const std::string& extraLines, uint64_t dataSize) {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    BeginResponse();
    if (!quiet_) {
        kHttpConnectionLog(kLogTrace,
                           "[%s]Client(%s), send response, code(%d), "
                           "details(%s), type(%s), connection(%s), data(%d bytes)",
                           server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                           keepAlive_ ? "keep-alive" : "close", static_cast<int>(dataSize));
    }
    FinishResponse();
    output_.Append(BuildHead(code, details, contentType, LengthLine(length).View(), extraLines, false));
    return true;
}

bool HttpConnection::SendSharedResponse(int32_t code, const std::string& details, const std::string& contentType,
                                        std::shared_ptr<const std::string> bytes, size_t offset, size_t length,
                                        const HeaderMap& extra) {
    const size_t size = bytes ? bytes->size() : 0;
    length = offset < size ? std::min(length, size - offset) : 0;
    if (!QueueCompleteHead(code, details, contentType, length, HeaderLines(extra), length)) return false;
    if (!IsHeadRequest()) output_.Append(std::move(bytes), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendFileResponse(int32_t code, const std::string& details, const std::string& contentType,
                                      std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length,
                                      const HeaderMap& extra) {
    length = std::max<int64_t>(length, 0);
    const uint64_t size = static_cast<uint64_t>(length);
    if (!QueueCompleteHead(code, details, contentType, size, HeaderLines(extra), size)) {
        return false;
    }
    if (!IsHeadRequest()) output_.AppendFile(std::move(file), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendResponseWithHeaders(int32_t code, const std::string& details, const std::string& contentType,
                                             std::string data, const HeaderMap& extra) {
    if (!CanSend()) return false;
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
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    BeginResponse();
    kHttpConnectionLog(kLogTrace,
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
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    BeginResponse();
    kHttpConnectionLog(kLogTrace,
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
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    if (data.empty()) {
        FinishResponse();
        DoWrite();  // closes a connection without keep-alive once all is out
        return true;
    }
    if (!IsHeadRequest()) Queue(std::move(data));
    return true;
}

bool HttpConnection::SendShared(std::shared_ptr<const std::string> bytes, size_t offset, size_t length) {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    if (IsHeadRequest()) return true;
    output_.Append(std::move(bytes), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendFile(std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length) {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    if (IsHeadRequest()) return true;
    output_.AppendFile(std::move(file), offset, length);
    DoWrite();
    return true;
}

bool HttpConnection::SendChunkedResponse(int32_t code, const std::string& details, const std::string& contentType,
                                         const std::string& firstChunk, const HeaderMap& extra) {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
    BeginResponse();
    kHttpConnectionLog(kLogTrace,
                       "[%s]Client(%s), send chunk response, code(%d), "
                       "details(%s), type(%s), connection(%s), data(%d bytes)",
                       server_.name.c_str(), clientAddress_.c_str(), code, details.c_str(), contentType.c_str(),
                       keepAlive_ ? "keep-alive" : "close", static_cast<int>(firstChunk.size()));
    Queue(BuildHead(code, details, contentType, "Transfer-Encoding: chunked\r\n", HeaderLines(extra), true));
    return SendChunk(firstChunk);
}

bool HttpConnection::SendChunk(const std::string& data) {
    if (!CanSend()) return false;
    lastActivity_ = StepTime();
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

void HttpConnection::DoWrite() {
    if (continueDue_) QueueContinue();
    if (writing_ || holdWrites_ || closed_ || !io_->IsOpen()) return;
    if (output_.Empty()) {
        // Everything is out: a connection without keep-alive ends here.
        if (HasQueuedLastAnswer()) FinishConnection();
        return;
    }
    writing_ = true;
    writeTime_ = StepTime();
    if (output_.FrontIsFile()) {
        WriteFileRun();
        return;
    }
    // The head and the body pieces behind it leave in one scatter write.
    size_t count = output_.Gather(io_->gather.data(), io_->gather.size());
    // A head with a file run behind it is written at once, marked as having
    // more to come, and the run follows in the same turn: the two leave in
    // the same packets. What the socket does not take goes the usual way.
    if (output_.FileFollows(count)) {
        if (pendingRequests_ <= 0 && !keepAlive_) CorkUntilClose();
        if (WriteGatheredNow(count)) {
            WriteFileRun();
            return;
        }
        count = output_.Gather(io_->gather.data(), io_->gather.size());
    }
    WriteGathered(count);
}

// The last answer of a connection is held back in full packets: the head,
// the file and the closing FIN leave together when the connection closes,
// one packet and one wake-up of the reader fewer than the FIN on its own.
void HttpConnection::CorkUntilClose() {
    if (corked_) return;
    const int on = 1;
    corked_ = setsockopt(io_->Handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof(on)) == 0;
}

ssize_t HttpConnection::SendGathered(size_t count, int flags) {
    msghdr message{};
    message.msg_iov = io_->gather.data();
    message.msg_iovlen = count;
    return sendmsg(io_->Handle(), &message, MSG_DONTWAIT | MSG_NOSIGNAL | flags);
}

bool HttpConnection::WriteGatheredNow(size_t count) {
    size_t total = 0;
    for (size_t i = 0; i < count; ++i) total += io_->gather[i].iov_len;
    const ssize_t sent = SendGathered(count, MSG_MORE);
    // A failure is left to the usual write, which reports it.
    if (sent <= 0) return false;
    output_.Consume(static_cast<uint64_t>(sent));
    // Made in the step that started the write: the same time.
    lastActivity_ = writeTime_;
    return static_cast<size_t>(sent) == total;
}

// One write at a time, each as much as the socket takes: a slow reader shows
// as writes that complete slowly, which paces the producer. A head that a
// file run follows is marked as having more to come, so the two leave in
// the same packets.
void HttpConnection::WriteGathered(size_t count) {
    const ssize_t sent = SendGathered(count, output_.FileFollows(count) ? MSG_MORE : 0);
    const int code = sent < 0 ? errno : 0;
    if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)) {
        WaitForRoom();
        return;
    }
    CompleteWrite({code, sent > 0 ? static_cast<uint64_t>(sent) : 0, false});
}

// Only a full socket makes a write wait: for room, then it starts again.
void HttpConnection::WaitForRoom() {
    auto self = shared_from_this();
    io_->Reactor().async_wait(tcp::socket::wait_write, [self](const boost::system::error_code& waited) {
        self->writing_ = false;
        if (self->closed_) return;
        if (waited) {
            self->OnWritten(waited.value(), waited.message(), 0);
        } else {
            self->DoWrite();
        }
    });
}

// A write that is done: finished when the step ends, outside a step in a
// turn of its own (never inside the send that started it). Asio's own post
// keeps its handler memory for the next one; a std::function would allocate
// once per answer.
void HttpConnection::CompleteWrite(WriteResult done) {
    if (inStep_ && !stepWrite_) {
        stepWrite_ = done;
        return;
    }
    auto self = shared_from_this();
    boost::asio::post(io_->context, [self, done] {
        self->writing_ = false;
        if (!self->closed_) self->FinishWrite(done);
    });
}

void HttpConnection::FinishWrite(const WriteResult& done) {
    if (done.failure == 0) {
        OnWritten(0, std::string(), done.bytes);
        return;
    }
    const std::string text = std::strerror(done.failure);
    OnWritten(done.failure, done.file ? "sendfile: " + text : text, 0);
}

// Bytes on disk go from the page cache to the socket without passing through
// this process. The call is made at once; only a full socket waits for room.
void HttpConnection::WriteFileRun() {
    boost::system::error_code error;
    io_->MakeNonBlocking(error);
    off_t offset = static_cast<off_t>(output_.FrontFileOffset());
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(output_.FrontFileLength(), kMaxFileRunWrite));
    const ssize_t sent = error ? -1 : sendfile(io_->Handle(), output_.FrontFd(), &offset, wanted);
    const int code = error ? error.value() : (sent < 0 ? errno : 0);
    if (sent < 0 && (code == EAGAIN || code == EWOULDBLOCK || code == EINTR)) {
        WaitForRoom();
        return;
    }
    // A file that ends before the length its head announced cannot finish
    // the answer: the connection ends as on a failed write.
    const int failure = sent > 0 ? 0 : (sent == 0 ? EIO : code);
    CompleteWrite({failure, failure == 0 ? static_cast<uint64_t>(sent) : 0, true});
}

void HttpConnection::OnWritten(int errorCode, const std::string& errorText, uint64_t bytes) {
    if (errorCode != 0) {
        kHttpConnectionLog(kLogTrace, "[%s]Write failed to(%s) (%u:%s)", server_.name.c_str(), clientAddress_.c_str(),
                           static_cast<unsigned>(errorCode), errorText.c_str());
        CloseAndRemove();
        return;
    }
    output_.Consume(bytes);
    lastActivity_ = writeTime_ = common::GetTickMicroseconds();
    OfferRoom();
    if (closed_ || writing_) return;
    if (PendingOutput() > 0) {
        DoWrite();
    } else if (HasQueuedLastAnswer()) {
        FinishConnection();
    } else {
        DoRead();
    }
}

void HttpConnection::FinishConnection() {
    if (refused_ == 0) {
        // Everything is out: the close alone ends the connection as cleanly.
        CloseAndRemove(false);
        return;
    }
    // The client may still be sending what was refused: closing with unread
    // bytes would reset the connection and could lose the answer on its way.
    // Stop sending, read and drop the rest for a while, then close.
    io_->Shutdown(SHUT_WR);
    requestStartTime_ = common::GetTickMicroseconds();
    DiscardInput(0);
}

void HttpConnection::DiscardInput(size_t discarded) {
    // Bounded in bytes here and in time by the server's request time-out.
    // MSG_TRUNC drops what a TCP socket holds in the kernel, without a copy:
    // a client that keeps sending costs a call per wake-up, not per buffer.
    while (!closed_ && discarded <= kMaxDiscardSize) {
        const ssize_t got = recv(io_->Handle(), nullptr, kMaxDiscardSize, MSG_TRUNC | MSG_DONTWAIT);
        if (got > 0) {
            discarded += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
        auto self = shared_from_this();
        io_->Reactor().async_wait(tcp::socket::wait_read, [self, discarded](const boost::system::error_code& error) {
            if (self->closed_) return;
            if (error) {
                self->CloseAndRemove();
                return;
            }
            self->DiscardInput(discarded);
        });
        return;
    }
    CloseAndRemove();
}

}  // namespace core::supernode
