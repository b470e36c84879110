#include "engine/core/supernode/HttpDownloader.h"

#include "engine/core/supernode/HttpChunkHead.h"
#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/SocketAddress.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/InetAddress.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlParser.h"
#include "engine/core/supernode/BodyInflater.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/Url.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"
#include "platform/foundation/ThreadName.h"

namespace core::supernode {

using boost::asio::ip::tcp;
using namespace core::common::log_names;

const HttpDownloaderTexts HttpDownloader::kOwnTexts = {
    .scope = "core::supernode::HttpDownloader",
    .start =
        "[%s]Start%s download url(%s), range(%s), method(%s), server(%s:%s), channel(%s), proxy(%s), %d addtional "
        "header(s) ...",
    .secureNotSupported = "[%s]Secure url not supported, no TLS client, channel(%s), url(%s)",
    .resolvedButClosed = "[%s]Resolved but task closed, channel(%s), url(%s)",
    .resolveFailed = "[%s]Resolve domain failed, host(%s), channel(%s), url(%s) (%u:%s)",
    .openSocketFailed = "[%s]Open socket failed, host(%s), url(%s), channel(%s) (%u:%s)",
    .resolved = "[%s]Resolved %s to address(%s) %s, url(%s), channel(%s), start connect ...",
    .connectFailed = "[%s]Connect to server failed, host(%s), url(%s) (%u:%s)",
    .connected = "[%s]Connected to ip(%s), channel(%s), url(%s)",
    .sendRequest = "[%s]Channel(%s) send request: %s",
    .writeFailed = "Write failed to(%s), channel(%s), url(%s) (%u:%s)",
    .firstBytes = "[%s]Received first bytes response(%d bytes) from server, channel(%s), url(%s)",
    .readFailed = "[%s]Read failed from(%s), content length(%s), chunked(%s), channel(%s), url(%s) (%u:%s)",
    .invalidDataLength = "[%s]Read invalid data length(%d/%d) from(%s) channel(%s)",
    .invalidHeaderLength = "[%s]Read invalid shakehand header length(%d/%d) from(%s) channel(%s)",
    .invalidQuery = "[%s]Invalid query size(%d) from(%s) channel(%s)",
    .invalidFirstLine = "[%s]Invalid query size(%d) from(%s), first line error for channel(%s)",
    .invalidStatusCode = "[%s]Invalid status code(%s) from(%s) channel(%s)",
    .invalidContentLength = "[%s]Invalid content length(%s) from(%s) channel(%s)",
    .conflictingContentLength = "[%s]Conflicting content lengths(%ld, %s) from(%s) channel(%s)",
    .responseHeaders = "[%s]Server(%s) channel(%s) response headers: %s",
    .tooLargeEofContent = "[%s]Too large eof content data length(%d/%d) from(%s) channel(%s)",
    .tooLargeContent = "[%s]Too large content data length(%ld/%d) from(%s) channel(%s)",
    .tooLargeChunkedContent = "[%s]Too large chunked content data length(%d/%d) from(%s) channel(%s)",
    .invalidChunk = "[%s]Invalid chunk(%s) from(%s) channel(%s)",
    .unsupportedTransferCoding = "[%s]Unsupported transfer coding(%s) from(%s) channel(%s)",
    .decompressFailed = "[%s]Decompress response data failed, channel(%s), result(%d), method(%s), data size(%lu)%s",
    .redirect = "[%s]Download auto redirect, url(%s) to(%s), redirect %d times",
    .keptConnectionClosed = "[%s]Kept connection to(%s) closed by the server, connect again, channel(%s), url(%s)",
    .result = "[%s]Download %s, channel(%s), url(%s), %s",
    .resultUrl = "[%s]Download %s, channel(%s), url(%s)",
    .resultFigures = "[%s]Response channel(%s), %s",
    .dumpLevel = kLogInfo,
    .resultCountsReceived = false,
};

// The socket side of a download, kept out of the header.
class HttpDownloader::Io {
public:
    explicit Io(boost::asio::io_context& context) : context(context), resolver(context), socket(context) {}

    boost::asio::io_context& context;
    tcp::resolver resolver;
    tcp::socket socket;
    tcp::endpoint endpoint;
    std::array<char, kReceiveSize> buffer;  // not cleared: only received bytes are read
    // Bumped by every Start: completions of an earlier exchange find a
    // different value and do nothing.
    uint32_t generation = 0;
};

namespace {

// Times in log lines: milliseconds, but 0 and -1 as they are.
long Millis(int64_t micros) { return static_cast<long>(micros >= 1 ? micros / 1000 : micros); }

bool IsDottedIpv4(const std::string& host) {
    boost::system::error_code error;
    auto address = boost::asio::ip::make_address_v4(host, error);
    if (error) return false;
    return !address.is_unspecified() && address != boost::asio::ip::address_v4::broadcast();
}

}  // namespace

HttpDownloader::HttpDownloader(boost::asio::io_context& ioService, HttpDownloaderListener* listener)
    : listener_(listener), io_(std::make_unique<Io>(ioService)) {
    ResetResponse();
}

HttpDownloader::~HttpDownloader() { Stop(); }

void HttpDownloader::ResetResponse() {
    response_ = Response();
    figures_ = Figures();
    chunkPart_ = ChunkPart::kSizeLine;
    chunkLeft_ = 0;
}

void HttpDownloader::SetLogLabels(const std::string& tag, const std::string& channel) {
    tag_ = tag;
    channel_ = channel;
}

void HttpDownloader::AnswerFromCache(const std::string& fromUrl, const std::string& fromHost,
                                     const std::string& fromAddress, const std::string& body) {
    response_.responseCode = 200;
    response_.responseDetails = "OK";
    response_.remoteAddress = fromAddress;
    target_.host = fromHost;
    target_.url = fromUrl;
    response_.responseBody = body;
}

void HttpDownloader::Start(const std::string& newUrl, bool isRedirect) {
    const bool kept = keepConnection_ && io_->socket.is_open();
    keepConnection_ = false;
    if (kept) {
        closed_ = true;
        reading_ = false;
        io_->resolver.cancel();
    } else {
        Stop();
        io_->socket = tcp::socket(io_->context);
    }
    target_.reusedConnection = false;
    ++io_->generation;
    ClearPending();
    outgoing_.clear();
    receivedOffset_ = receivedCount_ = 0;
    lastReceiveFull_ = false;
    bodyOffered_ = true;
    ownerEnd_ = OwnerEnd::kNone;
    writing_ = false;
    ResetResponse();
    if (!isRedirect) target_.redirectCount = 0;
    closed_ = false;
    target_.proxyInUse = false;
    target_.url = newUrl;

    std::string connectHost;
    uint16_t connectPort = 0;
    SplitUrl(isRedirect, connectHost, connectPort);
    startTime_ = resolvedTime_ = connectedTime_ = headerTime_ = lastIoTime_ = common::GetTickMicroseconds();
    EscapeRequestTarget();
    connectHost_ = common::FormatString("%s:%u", connectHost.c_str(), connectPort);

    auto range = requestHeaders_.find("Range");
    const Enviroment* environment = Enviroment::Instance();
    Scope()(common::LogSite(texts_->startLevel), texts_->start, tag_.c_str(), isRedirect ? " redirect" : "",
            target_.url.c_str(), range == requestHeaders_.end() ? "" : range->second.c_str(),
            method_.empty() ? "GET" : method_.c_str(), connectHost.c_str(), std::to_string(connectPort).c_str(),
            channel_.c_str(),
            !useGlobalProxy_ ? "disabled"
            : environment    ? environment->GlobalProxyUrl().c_str()
                             : "",
            static_cast<int>(requestHeaders_.size()));

    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    if (target_.scheme == "https") {
        Scope()(common::LogSite(texts_->failureLevel), texts_->secureNotSupported, tag_.c_str(), channel_.c_str(),
                target_.url.c_str());
        response_.responseDetails = "https not supported";
        foundation::post(io_->context, [self, generation] {
            if (self->closed_ || generation != self->io_->generation) return;
            self->Finish();
        });
        return;
    }
    if (kept && connectHost_ == keptServer_ && !target_.proxyInUse && KeptConnectionIdle()) {
        target_.reusedConnection = true;
        figures_.resolveTime = figures_.connectTime = 0;
        response_.remoteAddress = EndpointText(io_->endpoint);
        foundation::post(io_->context, [self, generation] {
            if (self->closed_ || generation != self->io_->generation) return;
            self->OnConnected(0, "");
        });
        return;
    }
    if (kept) {
        boost::system::error_code ignored;
        io_->socket.close(ignored);
        io_->socket = tcp::socket(io_->context);
    }
    if (IsDottedIpv4(connectHost)) {
        io_->endpoint = tcp::endpoint(boost::asio::ip::make_address_v4(connectHost), connectPort);
        figures_.resolveTime = 0;
        // Posted so that a failure never reaches the listener inside Start.
        foundation::post(io_->context, [self, generation] {
            if (self->closed_ || generation != self->io_->generation) return;
            self->Connect(true);
        });
        return;
    }
    // The engine's first lookup starts Asio's resolver thread.
    foundation::ThreadNameScope resolverName("rvn-resolver");
    io_->resolver.async_resolve(
        tcp::v4(), connectHost, std::to_string(connectPort), tcp::resolver::address_configured,
        [self, generation](const boost::system::error_code& error, const tcp::resolver::results_type& results) {
            if (self->closed_ || generation != self->io_->generation) {
                if (self->verbose_) {
                    self->Scope()(kLogInfo, self->texts_->resolvedButClosed, self->tag_.c_str(), self->channel_.c_str(),
                                  self->target_.url.c_str());
                }
                return;
            }
            if (!error && !results.empty()) self->io_->endpoint = *results.begin();
            self->OnResolved(error ? error.value() : (results.empty() ? ENOENT : 0),
                             error ? error.message() : "no address");
        });
}

void HttpDownloader::SplitUrl(bool isRedirect, std::string& connectHost, uint16_t& connectPort) {
    std::string directory;
    std::string path;
    unsigned urlPort = 0;
    common::ParseUrl(target_.url, target_.scheme, target_.host, urlPort, directory, path, true);
    target_.requestTarget = path.empty() ? "/" : path;
    if (urlPort != 0) {
        target_.port = static_cast<uint16_t>(urlPort);
        target_.hostHeader = common::FormatString("%s:%u", target_.host.c_str(), urlPort);
    } else {
        target_.port = target_.scheme == "https" ? 443 : 80;
        target_.hostHeader = target_.host;
    }
    connectHost = target_.host;
    connectPort = target_.port;

    const Enviroment* environment = Enviroment::Instance();
    const std::string proxyUrl = environment ? environment->GlobalProxyUrl() : std::string();
    if (useGlobalProxy_ && !proxyUrl.empty()) {
        std::string proxyScheme;
        unsigned proxyPort = 0;
        common::ParseUrl(proxyUrl, proxyScheme, connectHost, proxyPort, directory, path, false);
        connectPort = static_cast<uint16_t>(proxyPort == 0 ? 80 : proxyPort);
        target_.requestTarget = target_.url;
        target_.proxyInUse = true;
        if (!isRedirect && !serverAddress_.empty()) {
            const bool hadPort = target_.hostHeader.find(':') != std::string::npos;
            target_.hostHeader =
                hadPort ? common::FormatString("%s:%u", serverAddress_.c_str(), target_.port) : serverAddress_;
            Url target;
            target.Parse(target_.url);
            auto address = common::InetAddress::FromText(target_.hostHeader);
            target.host = address.IsNone() ? serverAddress_ : address.GetIpText();
            target.port = address.IsNone() ? target_.port : address.GetPort();
            target_.requestTarget = target.ToString();
        }
        return;
    }
    if (!isRedirect && !serverAddress_.empty()) {
        connectHost = serverAddress_;
        target_.hostHeader =
            target_.port == 80 ? serverAddress_ : common::FormatString("%s:%u", serverAddress_.c_str(), target_.port);
    }
}

void HttpDownloader::EscapeRequestTarget() {
    // The decimal character codes, as peers of this engine expect them.
    common::ReplaceAll(target_.requestTarget, " ", "%20");
    common::ReplaceAll(target_.requestTarget, "\r", "%13");
    common::ReplaceAll(target_.requestTarget, "\n", "%10");
}

void HttpDownloader::OnResolved(int errorCode, const std::string& errorText) {
    figures_.resolveTime = common::GetTickMicroseconds() - startTime_;
    if (errorCode != 0) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->resolveFailed, tag_.c_str(), connectHost_.c_str(),
                channel_.c_str(), target_.url.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        Finish();
        return;
    }
    Connect(false);
}

void HttpDownloader::Connect(bool direct) {
    resolvedTime_ = direct ? startTime_ : common::GetTickMicroseconds();
    response_.remoteAddress = EndpointText(io_->endpoint);
    boost::system::error_code error;
    io_->socket.open(io_->endpoint.protocol(), error);
    if (error) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->openSocketFailed, tag_.c_str(),
                target_.hostHeader.c_str(), target_.url.c_str(), channel_.c_str(), static_cast<unsigned>(error.value()),
                error.message().c_str());
        Finish();
        return;
    }
    if (verbose_) {
        Scope()(kLogInfo, texts_->resolved, tag_.c_str(), target_.hostHeader.c_str(), response_.remoteAddress.c_str(),
                direct ? "direct" : "remote", target_.url.c_str(), channel_.c_str());
    }
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_connect(io_->endpoint, [self, generation](const boost::system::error_code& connectError) {
        if (self->closed_ || generation != self->io_->generation) return;
        self->OnConnected(connectError.value(), connectError.message());
    });
}

void HttpDownloader::OnConnected(int errorCode, const std::string& errorText) {
    figures_.connectTime = common::GetTickMicroseconds() - resolvedTime_;
    if (errorCode != 0) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->connectFailed, tag_.c_str(), target_.hostHeader.c_str(),
                target_.url.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        Finish();
        return;
    }
    connectedTime_ = common::GetTickMicroseconds();
    boost::system::error_code localError;
    const tcp::endpoint local = io_->socket.local_endpoint(localError);
    if (!localError) response_.localAddress = local.address().to_string();
    outgoing_ = BuildRequest();
    if (verbose_) {
        Scope()(kLogInfo, texts_->connected, tag_.c_str(), response_.remoteAddress.c_str(), channel_.c_str(),
                target_.url.c_str());
        Scope()(common::LogSite(texts_->dumpLevel), texts_->sendRequest, tag_.c_str(), channel_.c_str(),
                outgoing_.c_str());
    }
    DoWrite();
    DoRead();
}

std::string HttpDownloader::BuildRequest() const {
    std::string request = common::FormatString(
        "%s %s %s\r\nHost: %s\r\nAccept: */*\r\nUser-Agent: SuperNode Downloader/%d.%d.%d\r\n"
        "Accept-Encoding: %s\r\n%s: %s\r\n",
        method_.empty() ? "GET" : method_.c_str(), target_.requestTarget.c_str(),
        requestVersion_.empty() ? "HTTP/1.1" : requestVersion_.c_str(), target_.hostHeader.c_str(), kEngineVersionMajor,
        kEngineVersionMinor, kEngineVersionPatch, acceptCompressed_ ? "gzip,deflate" : "none",
        target_.proxyInUse ? "Proxy-Connection" : "Connection",
        keepAlive_ && !target_.proxyInUse ? "keep-alive" : "close");
    for (const auto& [name, value] : requestHeaders_) {
        common::AppendFormat(request, "%s: %s\r\n", name.c_str(), value.c_str());
    }
    if (requestBody_.empty()) return request + "\r\n";
    common::AppendFormat(request, "Content-Length: %d\r\n\r\n", static_cast<int>(requestBody_.size()));
    return request + requestBody_;
}

void HttpDownloader::DoWrite() {
    if (writing_ || outgoing_.empty() || !io_->socket.is_open()) return;
    writing_ = true;
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_write_some(boost::asio::buffer(outgoing_),
                                 [self, generation](const boost::system::error_code& error, size_t written) {
                                     if (generation != self->io_->generation) return;
                                     self->writing_ = false;
                                     if (self->closed_) return;
                                     self->OnWritten(error.value(), error.message(), written);
                                 });
}

void HttpDownloader::OnWritten(int errorCode, const std::string& errorText, size_t written) {
    lastIoTime_ = common::GetTickMicroseconds();
    if (errorCode != 0 && RetryOnFreshConnection()) return;
    if (errorCode != 0) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->writeFailed, response_.remoteAddress.c_str(),
                channel_.c_str(), target_.url.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        Finish();
        return;
    }
    outgoing_.erase(0, written);
    DoWrite();
}

void HttpDownloader::DoRead() {
    if (closed_ || reading_ || !io_->socket.is_open()) return;
    reading_ = true;
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_read_some(
        boost::asio::buffer(io_->buffer), [self, generation](const boost::system::error_code& error, size_t bytes) {
            if (generation != self->io_->generation) return;
            self->reading_ = false;
            if (self->closed_) return;
            self->OnRead(error.value(), error == boost::asio::error::eof, error.message(), bytes);
        });
}

void HttpDownloader::OnRead(int errorCode, bool endOfStream, const std::string& errorText, size_t bytes) {
    const int64_t now = common::GetTickMicroseconds();
    lastIoTime_ = now;
    if (figures_.responseTime == -1) {
        figures_.responseTime = now - connectedTime_;
        if (verbose_) {
            Scope()(kLogInfo, texts_->firstBytes, tag_.c_str(), static_cast<int>(bytes), channel_.c_str(),
                    target_.url.c_str());
        }
    }
    if (errorCode == 0) {
        TakeReceived(bytes);
        if (ConsumeReceived()) Finish();
        return;
    }
    OnReadFailed(errorCode, endOfStream, errorText);
}

void HttpDownloader::TakeReceived(size_t bytes) {
    figures_.totalBytes += static_cast<int64_t>(bytes);
    UpdateTransferFigures();
    receivedOffset_ = 0;
    receivedCount_ = bytes;
    lastReceiveFull_ = bytes == io_->buffer.size();
}

void HttpDownloader::OnReadFailed(int errorCode, bool endOfStream, const std::string& errorText) {
    if (RetryOnFreshConnection()) return;
    // The owner may have ended the body already with what it got.
    const bool ownerEnded = TakeOwnerEnd();
    const bool endsBody =
        !ownerEnded && endOfStream && response_.headersComplete && response_.contentLength < 0 && !response_.chunked;
    if (endsBody) {
        response_.bodyComplete = true;
        response_.succeeded = true;
    }
    if (!ownerEnded && (!endsBody || texts_->logsBodyEndAtClose)) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->readFailed, tag_.c_str(),
                response_.remoteAddress.c_str(), std::to_string(response_.contentLength).c_str(),
                response_.chunked ? "yes" : "no", channel_.c_str(), target_.url.c_str(),
                static_cast<unsigned>(errorCode), errorText.c_str());
    }
    Finish();
}

// Consumes what arrived, unit by unit, and what the socket already holds
// besides, a receive at a time, up to kReceivesPerTurn receives; the owner
// hears of the new body bytes once, at the end. A fast node's bytes thus
// cost one turn of the engine per burst instead of one per receive, and the
// owner's bookkeeping runs once for all of them. True when the exchange is
// over (complete or failed); false when the next receive has been started
// or the exchange already ended.
bool HttpDownloader::ConsumeReceived() {
    int receivesLeft = kReceivesPerTurn - 1;
    while (true) {
        const bool needMore = receivedCount_ == 0 && PendingSize() == 0;
        const int result = needMore ? 0 : DataStep();
        if (result < 0) return !OfferBody();
        if (result > 0 && !response_.bodyComplete) continue;
        if (result == 0 && receivesLeft-- > 0) {
            const int received = ReceiveNow();
            if (received > 0) continue;
            if (received < 0) return false;
        }
        if (OfferBody()) return false;
        if (TakeOwnerEnd()) return true;
        if (!response_.bodyComplete) {
            DoRead();
            return false;
        }
        response_.succeeded = true;
        return true;
    }
}

void HttpDownloader::EndBody(bool complete) {
    if (closed_ || !response_.headersComplete) return;
    ownerEnd_ = complete ? OwnerEnd::kComplete : OwnerEnd::kRefused;
}

// True when the owner ended the body while it heard of it; the exchange
// then ends as the owner said.
bool HttpDownloader::TakeOwnerEnd() {
    if (ownerEnd_ == OwnerEnd::kNone) return false;
    response_.succeeded = response_.bodyComplete = ownerEnd_ == OwnerEnd::kComplete;
    return true;
}

// Tells the owner of body bytes it has not heard of. True when the owner
// stopped the download meanwhile.
bool HttpDownloader::OfferBody() {
    if (bodyOffered_ || !listener_) return closed_;
    bodyOffered_ = true;
    listener_->OnHttpData(this);
    return closed_;
}

// One receive that does not wait: 1 when bytes came, 0 when the socket has
// none yet (or the last receive left it empty), -1 when the exchange ended
// on a failure, reported as a failed asynchronous receive would be.
int HttpDownloader::ReceiveNow() {
    if (closed_ || reading_ || !lastReceiveFull_ || !io_->socket.is_open()) return 0;
    boost::system::error_code error;
    if (!io_->socket.non_blocking()) {
        // Without it the receive could wait; the asynchronous one takes over.
        io_->socket.non_blocking(true, error);
        if (error) return 0;
    }
    const size_t bytes = io_->socket.read_some(boost::asio::buffer(io_->buffer), error);
    if (error == boost::asio::error::would_block || error == boost::asio::error::try_again ||
        error == boost::asio::error::interrupted) {
        return 0;
    }
    lastIoTime_ = common::GetTickMicroseconds();
    if (error) {
        if (OfferBody()) return -1;
        OnReadFailed(error.value(), error == boost::asio::error::eof, error.message());
        return -1;
    }
    TakeReceived(bytes);
    return 1;
}

int HttpDownloader::DataStep() {
    const char* received = io_->buffer.data() + receivedOffset_;
    const bool usePending = PendingSize() > 0;
    if (usePending) {
        AppendPending(received, receivedCount_);
        receivedCount_ = 0;
    }
    const char* data = usePending ? pending_.data() + pendingOffset_ : received;
    const size_t size = usePending ? PendingSize() : receivedCount_;
    if (static_cast<int64_t>(size) > kMaxPendingSize) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->invalidDataLength, tag_.c_str(), static_cast<int>(size),
                static_cast<int>(kMaxPendingSize), response_.remoteAddress.c_str(), channel_.c_str());
        response_.refused = true;
        return -1;
    }
    int result = 0;
    if (!response_.headersComplete) {
        result = size < 2 ? 0 : HeaderStep(data, size);
    } else {
        // The owner hears of new body bytes, not of the lines that frame them.
        const int64_t bodyBytes = response_.bodyBytes;
        result = BodyStep(data, size);
        const bool bodyGrew = response_.bodyBytes > bodyBytes;
        if (bodyGrew && (response_.contentEncoding.empty() || ownerDecodes_)) bodyOffered_ = false;
    }
    if (result == 0 && !usePending) {
        AppendPending(received, receivedCount_);
        receivedCount_ = 0;
    } else if (result > 0 && usePending) {
        pendingOffset_ += static_cast<size_t>(result);
        if (pendingOffset_ == pending_.size()) ClearPending();
    } else if (result > 0) {
        receivedOffset_ += static_cast<size_t>(result);
        receivedCount_ -= static_cast<size_t>(result);
    }
    return result;
}

// Bytes read stay where they are, before pendingOffset_, until they are at
// least as many as the unread ones: a body of many small chunks then moves
// each byte once at most, instead of the whole unread rest after each chunk.
void HttpDownloader::AppendPending(const char* data, size_t size) {
    if (size == 0) return;
    if (pendingOffset_ > 0 && pendingOffset_ >= PendingSize()) {
        pending_.erase(0, pendingOffset_);
        pendingOffset_ = 0;
    }
    pending_.append(data, size);
}

void HttpDownloader::ClearPending() {
    pending_.clear();
    pendingOffset_ = 0;
}

int HttpDownloader::HeaderStep(const char* data, size_t size) {
    if (size < 4) return 0;
    HttpHead parsed;
    size_t end = 0;
    const HttpHead::Status status = parsed.Take(std::string_view(data, size), static_cast<size_t>(kMaxHeaderSize), end);
    if (status == HttpHead::Status::kTooLong) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->invalidHeaderLength, tag_.c_str(),
                static_cast<int>(size), static_cast<int>(kMaxHeaderSize), response_.remoteAddress.c_str(),
                channel_.c_str());
        response_.refused = true;
        return -1;
    }
    if (status == HttpHead::Status::kIncomplete) return 0;
    response_.headersComplete = true;
    headerTime_ = common::GetTickMicroseconds();
    if (status == HttpHead::Status::kNoLine) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidQuery, tag_.c_str(), 0,
                response_.remoteAddress.c_str(), channel_.c_str());
        return -1;
    }
    if (!ParseHeaderBlock(parsed, std::string_view(data, parsed.linesSize))) return -1;
    if (!response_.chunked && response_.contentLength == 0) response_.bodyComplete = true;
    // One allocation for an announced body instead of repeated growth.
    if (!response_.chunked && response_.contentLength > 0) {
        response_.responseBody.reserve(static_cast<size_t>(std::min<int64_t>(response_.contentLength, kMaxBodySize)));
    }
    return static_cast<int>(end);
}

bool HttpDownloader::ParseHeaderBlock(const HttpHead& parsed, std::string_view block) {
    const std::vector<std::string>& parts = parsed.start;
    if (parts.size() < 2) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidFirstLine, tag_.c_str(),
                static_cast<int>(parts.size()), response_.remoteAddress.c_str(), channel_.c_str());
        return false;
    }
    response_.responseVersion = parts[0];
    int64_t code = 0;
    if (!common::ParseDecimal64(parts[1], code) || code > 999) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidStatusCode, tag_.c_str(), parts[1].c_str(),
                response_.remoteAddress.c_str(), channel_.c_str());
        return false;
    }
    response_.responseCode = static_cast<int32_t>(code);
    response_.responseDetails = parts.size() > 2 ? parts[2] : std::string();
    response_.contentLength = -1;
    std::string transferCodings;  // the codings every Transfer-Encoding field lists, joined
    for (const auto& [name, value] : parsed.fields) {
        response_.responseHeaders[name] = value;
        if (name == "content-length") {
            if (!ReadContentLength(value)) return false;
        } else if (name == "transfer-encoding") {
            // Empty elements of the list are no codings (RFC 9110 section 5.6.1).
            common::ForEachSplit(value, ",", [&transferCodings](std::string_view coding) {
                coding = common::TrimmedView(coding);
                if (coding.empty()) return;
                if (!transferCodings.empty()) transferCodings += ", ";
                transferCodings.append(coding);
            });
        } else if (name == "content-encoding") {
            response_.contentEncoding = common::ToLower(value);
            if (response_.contentEncoding != "gzip" && response_.contentEncoding != "deflate")
                response_.contentEncoding.clear();
        } else if (name == "server") {
            response_.serverName = value;
        }
    }
    if (method_ == "HEAD") {
        // A HEAD answer has no body, whatever its headers announce.
        response_.contentLength = 0;
    } else if (!transferCodings.empty() && !ReadTransferCodings(transferCodings)) {
        return false;
    }
    if (verbose_) {
        Scope()(common::LogSite(texts_->dumpLevel), texts_->responseHeaders, tag_.c_str(),
                response_.remoteAddress.c_str(), channel_.c_str(), std::string(block).c_str());
    }
    return true;
}

// A length that is no plain number, or copies that disagree, could cut or
// stretch the body: either refuses the answer, as RFC 9112 section 6.3 asks.
bool HttpDownloader::ReadContentLength(const std::string& value) {
    int64_t length = 0;
    if (!common::ParseDecimal64(value, length)) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->invalidContentLength, tag_.c_str(), value.c_str(),
                response_.remoteAddress.c_str(), channel_.c_str());
        response_.refused = true;
        return false;
    }
    if (response_.contentLength >= 0 && length != response_.contentLength) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->conflictingContentLength, tag_.c_str(),
                static_cast<long>(response_.contentLength), value.c_str(), response_.remoteAddress.c_str(),
                channel_.c_str());
        response_.refused = true;
        return false;
    }
    response_.contentLength = length;
    return true;
}

// Chunked is the one transfer coding read here, and only alone: a body in
// any other would be taken as it came, coded (RFC 9112 section 6.1), so such
// an answer is refused. Chunked framing overrides a Content-Length (section
// 6.3): the length is dropped, and, as after any chunked answer, the
// connection is not kept.
bool HttpDownloader::ReadTransferCodings(const std::string& codings) {
    if (common::CompareString(codings, "chunked", true) != 0) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->unsupportedTransferCoding, tag_.c_str(),
                HttpChunkHead::Shown(codings).c_str(), response_.remoteAddress.c_str(), channel_.c_str());
        response_.refused = true;
        return false;
    }
    response_.chunked = true;
    response_.contentLength = -1;
    response_.responseHeaders.erase("content-length");
    return true;
}

int HttpDownloader::BodyStep(const char* data, size_t size) {
    if (response_.chunked) return ChunkStep(data, size);
    const int64_t bodySize = static_cast<int64_t>(response_.responseBody.size());
    if (response_.contentLength < 0) {
        if (bodySize + static_cast<int64_t>(size) > kMaxBodySize) {
            Scope()(common::LogSite(texts_->refusedLevel), texts_->tooLargeEofContent, tag_.c_str(),
                    static_cast<int>(bodySize + size), static_cast<int>(kMaxBodySize), response_.remoteAddress.c_str(),
                    channel_.c_str());
            response_.refused = true;
            return -1;
        }
        response_.responseBody.append(data, size);
        response_.bodyBytes += static_cast<int64_t>(size);
        return static_cast<int>(size);
    }
    const int64_t take = std::min<int64_t>(static_cast<int64_t>(size), response_.contentLength - response_.bodyBytes);
    if (bodySize + take > kMaxBodySize) {
        Scope()(common::LogSite(texts_->refusedLevel), texts_->tooLargeContent, tag_.c_str(),
                static_cast<long>(response_.contentLength), static_cast<int>(kMaxBodySize),
                response_.remoteAddress.c_str(), channel_.c_str());
        response_.refused = true;
        return -1;
    }
    response_.responseBody.append(data, static_cast<size_t>(take));
    response_.bodyBytes += take;
    if (response_.bodyBytes >= response_.contentLength) response_.bodyComplete = true;
    return static_cast<int>(take);
}

// A chunk's data is taken as it arrives, straight from where it was
// received, like a sized body's: only a size line or a line end cut by a
// receive waits for more bytes.
int HttpDownloader::ChunkStep(const char* data, size_t size) {
    switch (chunkPart_) {
        case ChunkPart::kSizeLine: return ChunkSizeStep(std::string_view(data, size));
        case ChunkPart::kData: break;
        case ChunkPart::kDataEnd: {
            const int lineEnd = HttpChunkHead::DataEnd(std::string_view(data, size));
            if (lineEnd < 0) return FailChunk(chunkLine_);
            if (lineEnd > 0) chunkPart_ = ChunkPart::kSizeLine;
            return lineEnd;
        }
    }
    const int64_t take = std::min<int64_t>(static_cast<int64_t>(size), chunkLeft_);
    response_.responseBody.append(data, static_cast<size_t>(take));
    response_.bodyBytes += take;
    chunkLeft_ -= take;
    if (chunkLeft_ == 0) chunkPart_ = ChunkPart::kDataEnd;
    return static_cast<int>(take);
}

int HttpDownloader::ChunkSizeStep(std::string_view received) {
    const int64_t bodySize = static_cast<int64_t>(response_.responseBody.size());
    HttpChunkHead chunk;
    switch (chunk.Take(received, kMaxBodySize - bodySize)) {
        case HttpChunkHead::Status::kIncomplete: return 0;
        case HttpChunkHead::Status::kInvalid: return FailChunk(chunk.line.empty() ? received : chunk.line);
        case HttpChunkHead::Status::kTooLarge:
            // Refused before waiting for the data, so an absurd size fails at once.
            Scope()(common::LogSite(texts_->refusedLevel), texts_->tooLargeChunkedContent, tag_.c_str(),
                    static_cast<int>(std::min<int64_t>(bodySize + chunk.size, INT32_MAX)),
                    static_cast<int>(kMaxBodySize), response_.remoteAddress.c_str(), channel_.c_str());
            response_.refused = true;
            return -1;
        case HttpChunkHead::Status::kRead: break;
    }
    if (chunk.size == 0) {
        // The trailer section is not read: the connection is not kept after
        // a chunked answer.
        response_.bodyComplete = true;
    } else {
        chunkPart_ = ChunkPart::kData;
        chunkLeft_ = chunk.size;
        chunkLine_ = HttpChunkHead::Shown(chunk.line);
    }
    return static_cast<int>(chunk.lineLength);
}

int HttpDownloader::FailChunk(std::string_view line) {
    Scope()(common::LogSite(texts_->refusedLevel), texts_->invalidChunk, tag_.c_str(),
            HttpChunkHead::Shown(line).c_str(), response_.remoteAddress.c_str(), channel_.c_str());
    response_.refused = true;
    return -1;
}

void HttpDownloader::Finish() {
    figures_.totalTime = common::GetTickMicroseconds() - startTime_;
    auto location = response_.responseHeaders.find("location");
    if (response_.succeeded && autoRedirect_ && (response_.responseCode == 302 || response_.responseCode == 303) &&
        target_.redirectCount < kMaxRedirects && location != response_.responseHeaders.end() &&
        !location->second.empty()) {
        ++target_.redirectCount;
        const std::string target = common::ResolveUrl(location->second, target_.url);
        Scope()(kLogInfo, texts_->redirect, tag_.c_str(), target_.url.c_str(), target.c_str(), target_.redirectCount);
        Start(target, true);
        return;
    }
    if (!ownerDecodes_) {
        if (!response_.contentEncoding.empty() && !response_.responseBody.empty()) Decompress();
        LogResult("");
    }
    Release();
    if (listener_) listener_->OnHttpComplete(this);
}

void HttpDownloader::Release() {
    if (!MayKeepConnection()) {
        Stop();
        return;
    }
    if (figures_.totalTime == -1) UpdateTransferFigures();
    closed_ = true;
    reading_ = false;
    keepConnection_ = true;
    keptServer_ = connectHost_;
}

// Only an answer whose end was known from its length leaves the connection
// at a clean boundary; a chunked one may still have its last line break on
// the way.
bool HttpDownloader::MayKeepConnection() const {
    if (!keepAlive_ || target_.proxyInUse || !response_.succeeded || !response_.bodyComplete || response_.chunked ||
        response_.contentLength < 0 || ownerEnd_ != OwnerEnd::kNone)
        return false;
    if (response_.responseVersion != "HTTP/1.1" || writing_ || !outgoing_.empty()) return false;
    if (PendingSize() != 0 || receivedCount_ != 0 || !io_->socket.is_open()) return false;
    const auto connection = response_.responseHeaders.find("connection");
    return connection == response_.responseHeaders.end() ||
           common::CompareString(connection->second, "close", true) != 0;
}

bool HttpDownloader::KeptConnectionIdle() const {
    char byte = 0;
    const ssize_t got = recv(io_->socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The server may close an idle connection just as the next request goes
// out; that request never reached it and is sent again on a new one.
bool HttpDownloader::RetryOnFreshConnection() {
    if (!target_.reusedConnection || figures_.totalBytes > 0 || closed_) return false;
    target_.reusedConnection = false;
    Scope()(kLogInfo, texts_->keptConnectionClosed, tag_.c_str(), response_.remoteAddress.c_str(), channel_.c_str(),
            target_.url.c_str());
    boost::system::error_code ignored;
    io_->socket.close(ignored);
    io_->socket = tcp::socket(io_->context);
    ++io_->generation;
    ClearPending();
    outgoing_.clear();
    receivedOffset_ = receivedCount_ = 0;
    writing_ = false;
    reading_ = false;
    figures_.responseTime = -1;
    Connect(true);
    return true;
}

void HttpDownloader::Decompress() {
    std::string inflated;
    const int result = Compression::GzipDecompress(response_.responseBody.data(), response_.responseBody.size(),
                                                   inflated, static_cast<size_t>(kMaxBodySize));
    if (result == 0) {
        response_.responseBody.swap(inflated);
        return;
    }
    LogInflateFailure(result, static_cast<uint64_t>(response_.responseBody.size()));
    // A body that does not inflate, or inflates past the limit, is no usable
    // answer: the owner must not take the compressed bytes for the content.
    response_.succeeded = false;
    response_.refused = true;
}

void HttpDownloader::LogInflateFailure(int result, uint64_t compressedSize) const {
    Scope()(common::LogSite(texts_->refusedLevel), texts_->decompressFailed, tag_.c_str(), channel_.c_str(), result,
            response_.contentEncoding.c_str(), static_cast<unsigned long>(compressedSize),
            BodyInflater::LimitClause(result, static_cast<size_t>(kMaxBodySize)).c_str());
}

void HttpDownloader::UpdateTransferFigures() {
    figures_.transferTime = std::max<int64_t>(0, lastIoTime_ - startTime_);
    if (figures_.transferTime >= 1) figures_.speed = figures_.totalBytes * 1000000 / figures_.transferTime;
}

std::string HttpDownloader::DataCounts() const {
    const int held = static_cast<int>(response_.responseBody.size());
    if (texts_->resultCountsReceived) {
        return common::FormatString("%d/%ld/%ld", held, static_cast<long>(response_.bodyBytes),
                                    static_cast<long>(response_.contentLength));
    }
    return common::FormatString("%d/%ld", held, static_cast<long>(response_.contentLength));
}

void HttpDownloader::LogResult(const std::string& reason) {
    if (figures_.totalTime == -1) UpdateTransferFigures();
    const char* verdict = !reason.empty() ? reason.c_str() : response_.succeeded ? "OK" : "FAILED";
    const std::string figures = common::FormatString(
        "server(%s), name(%s), response code(%d), version(%s), details(%s), data(%s Bytes), "
        "transfer(%s), encoding(%s), resolved time(%ld ms), connected time(%ld ms), responsed "
        "time(%ld ms), total used time(%ld ms), transfered time(%ld ms), speed(%ld Byte/s), "
        "bytes(%ld)",
        response_.remoteAddress.c_str(), response_.serverName.c_str(), response_.responseCode,
        response_.responseVersion.c_str(), response_.responseDetails.c_str(), DataCounts().c_str(),
        response_.chunked ? "chunked" : "normal", response_.contentEncoding.c_str(), Millis(figures_.resolveTime),
        Millis(figures_.connectTime), Millis(figures_.responseTime), Millis(figures_.totalTime),
        Millis(figures_.transferTime), static_cast<long>(figures_.speed), static_cast<long>(figures_.totalBytes));
    if (target_.url.size() <= 600) {
        Scope()(kLogInfo, texts_->result, tag_.c_str(), verdict, channel_.c_str(), target_.url.c_str(),
                figures.c_str());
        return;
    }
    Scope()(kLogInfo, texts_->resultUrl, tag_.c_str(), verdict, channel_.c_str(), target_.url.c_str());
    Scope()(kLogInfo, texts_->resultFigures, tag_.c_str(), channel_.c_str(), figures.c_str());
}

void HttpDownloader::Stop() {
    if (figures_.totalTime == -1) UpdateTransferFigures();
    closed_ = true;
    keepConnection_ = false;
    reading_ = false;
    io_->resolver.cancel();
    if (io_->socket.is_open()) {
        boost::system::error_code ignored;
        io_->socket.shutdown(tcp::socket::shutdown_both, ignored);
        io_->socket.close(ignored);
    }
}

}  // namespace core::supernode
