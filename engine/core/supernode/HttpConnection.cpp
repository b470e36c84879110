#include "engine/core/supernode/HttpConnection.h"

#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/SocketAddress.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/EngineThread.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/HttpConnectionIo.h"
#include "engine/core/supernode/HttpRequestTarget.h"
#include "engine/core/supernode/HttpServer.h"
#include "platform/foundation/Post.h"

namespace core::supernode {

using namespace core::common::log_names;

namespace {

constexpr LogScope kHttpConnectionLog{"core::supernode::HttpConnection"};

// DataStep's result for a refused request: read nothing more.
constexpr int kRefused = -2;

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

}  // namespace core::supernode
