/*
 * Carries out one HTTP request at a time over a plain TCP socket and reports to a listener. Start
 * works out where to connect and what to ask for, then resolves, connects or takes over a kept
 * connection, and OnConnected sets writing and reading going side by side. Received bytes pass
 * through ConsumeReceived, which feeds them unit by unit to the head step and then the body step
 * until the exchange is over. Finish then follows a redirect, inflates the body over several
 * turns, or completes and tells the listener. The handlers share closed_ and a generation number,
 * by which a late completion finds out that its exchange is over. The object must be owned by a
 * shared pointer before Start, since the handlers keep it alive that way.
 */
#include "engine/core/supernode/HttpDownloader.h"

#include "engine/core/supernode/HttpChunkHead.h"
#include "engine/core/supernode/HttpChunkedReader.h"
#include "engine/core/supernode/HttpHead.h"
#include "engine/core/supernode/SocketAddress.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>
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

// The placeholders must match, in order and type, the arguments at the place that uses the text.
// Texts that go through Refuse start with the tag and end with the remote address and the channel,
// because Refuse puts its own arguments between these.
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

    // Held by reference, so the context must outlive this object; sockets made later and posted
    // turns use it too.
    boost::asio::io_context& context;
    tcp::resolver resolver;
    tcp::socket socket;
    // Outlives a single exchange: a Start on a kept connection takes the remote address from here,
    // and a retry connects to it again without a second lookup.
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

// Does no network work before Start. The listener may be null: both places that call it check
// first.
HttpDownloader::HttpDownloader(boost::asio::io_context& ioService, HttpDownloaderListener* listener)
    : listener_(listener), io_(std::make_unique<Io>(ioService)) {
    ResetResponse();
}

// Outstanding handlers hold a shared pointer to the object, so none is left when this runs. What
// Stop still has to close here is mainly a connection kept for a next Start.
HttpDownloader::~HttpDownloader() { Stop(); }

// Clears what belongs to one answer, including a half-done inflation. The connection, the pending
// bytes and the generation are not touched; Start resets those itself.
void HttpDownloader::ResetResponse() {
    response_ = Response();
    figures_ = Figures();
    chunks_ = HttpChunkedReader();
    chunkEnded_ = false;
    bodyHeld_ = false;
    DropInflation();
}

// The caller's arguments land between the tag and the remote address. The return value lets a
// parsing step log, mark the answer as refused and fail in a single return statement.
template <typename... Args>
int HttpDownloader::Refuse(const char* text, Args... args) {
    Scope()(common::LogSite(texts_->refusedLevel), text, tag_.c_str(), args..., response_.remoteAddress.c_str(),
            channel_.c_str());
    response_.refused = true;
    return kFailed;
}

void HttpDownloader::SetLogLabels(const std::string& tag, const std::string& channel) {
    tag_ = tag;
    channel_ = channel;
}

// Only fills in fields: the listener is not called, the connection is not touched, and the
// succeeded and complete flags stay as they were. The next Start wipes the answer again.
void HttpDownloader::AnswerFromCache(const std::string& fromUrl, const std::string& fromHost,
                                     const std::string& fromAddress, const std::string& body) {
    response_.responseCode = 200;
    response_.responseDetails = "OK";
    response_.remoteAddress = fromAddress;
    target_.host = fromHost;
    target_.url = fromUrl;
    response_.responseBody = body;
}

// Whether a kept connection can serve the new URL is known only after SplitUrl, so it is carried
// along open until then. The listener is not called from inside Start: early failures are posted
// to a later turn.
void HttpDownloader::Start(const std::string& newUrl, bool isRedirect) {
    const bool kept = keepConnection_ && io_->socket.is_open();
    keepConnection_ = false;
    if (kept) {
        // Stop would close the socket that is to be reused, so the parts of it that end the old
        // exchange are done by hand here.
        closed_ = true;
        reading_ = false;
        io_->resolver.cancel();
    } else {
        Stop();
        io_->socket = tcp::socket(io_->context);
    }
    target_.reusedConnection = false;
    // Handlers of the previous exchange may still be queued, and closed_ turns false again further
    // down, so that flag alone could not hold them back. Their captured number no longer matches
    // after this.
    ++io_->generation;
    ClearPending();
    outgoing_.clear();
    receivedOffset_ = receivedCount_ = 0;
    lastReceiveFull_ = false;
    // True means the owner has nothing new to hear of; OfferLater clears it when body bytes
    // arrive.
    bodyOffered_ = true;
    ownerEnd_ = OwnerEnd::kNone;
    writing_ = false;
    ResetResponse();
    // The count survives only along a chain of redirects, so a download started by the owner has
    // the full allowance of kMaxRedirects.
    if (!isRedirect) target_.redirectCount = 0;
    closed_ = false;
    target_.proxyInUse = false;
    target_.url = newUrl;

    std::string connectHost;
    uint16_t connectPort = 0;
    SplitUrl(isRedirect, connectHost, connectPort);
    // Each stage starts from the same tick, so a skipped stage still gives a sensible difference:
    // on a kept connection Connect never runs, yet OnConnected subtracts resolvedTime_.
    startTime_ = resolvedTime_ = connectedTime_ = headerTime_ = lastIoTime_ = common::GetTickMicroseconds();
    EscapeRequestTarget();
    // Also the key for reuse, for example "host.example:80", compared with keptServer_ below. It
    // holds the name and not the resolved address, so two names for one machine do not share a
    // connection.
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
    // Finish runs in a later turn as for any failed exchange, with succeeded still false. Release
    // then finds nothing worth keeping and closes a kept socket that this Start had left open.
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
    // Lookup and connect are skipped only for the same host and port, without a proxy, and when
    // the socket shows neither data nor an end. The server can still close it before the request
    // arrives; reusedConnection lets RetryOnFreshConnection handle that.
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
    // The kept connection leads to another server or is no longer idle. It has to go before
    // Connect, because opening a socket that is already open fails.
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
    // The lookup asks for IPv4 addresses only. A lookup cancelled by Stop or by a later Start
    // still completes here, with its captured generation or closed_ telling it to do nothing more.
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
            // The first address is the one used; the others are not tried. An empty list without
            // an error is turned into ENOENT, so OnResolved has a single way to see failure.
            if (!error && !results.empty()) self->io_->endpoint = *results.begin();
            self->OnResolved(error ? error.value() : (results.empty() ? ENOENT : 0),
                             error ? error.message() : "no address");
        });
}

// Separates two things that often differ: where to connect, returned through the references, and
// what the request says, stored in target_. With a proxy the connection goes to the proxy while
// host and port in target_ remain those of the URL.
void HttpDownloader::SplitUrl(bool isRedirect, std::string& connectHost, uint16_t& connectPort) {
    std::string directory;
    std::string path;
    unsigned urlPort = 0;
    common::ParseUrl(target_.url, target_.scheme, target_.host, urlPort, directory, path, true);
    target_.requestTarget = path.empty() ? "/" : path;
    // A port of 0 means the URL names none: 80 or 443 is used by scheme and the Host header
    // carries no port. With port 8080 the header reads "host.example:8080".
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
    // A proxy needs the whole URL in the request line to know where to forward it, so
    // requestTarget becomes the URL instead of the path. A proxy URL without a port means port 80.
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

// A raw space would end the target early within the request line, and a line break would end the
// line itself. This must run after SplitUrl, which sets the target. The URL in target_ stays
// unescaped for log lines and for resolving redirects.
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

// The flag says that no lookup preceded: the address was a literal or is being used again by a
// retry. The connect time then counts from Start, so after a retry it includes the time lost on
// the kept connection. A socket that cannot be opened ends in Finish at once, which is why Start
// does not call this directly.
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

// Start posts this with error 0 for a kept connection, so both ways into an exchange meet here.
// The request is built only now, which lets a retry build it afresh by connecting again.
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
    // Reading does not wait for the request to be out: a server may answer or close while a large
    // request body is still on its way.
    DoWrite();
    DoRead();
}

// The owner's headers follow the fixed ones as they stand and replace none of them. Keep-alive is
// asked for only without a proxy, the same condition MayKeepConnection applies to the answer. An
// empty body sends no Content-Length, whatever the method.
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

// One write is outstanding at a time, and it reads straight from outgoing_, so that string must
// not change until the write has completed or the socket is closed. OnWritten calls this again
// until nothing is left.
void HttpDownloader::DoWrite() {
    if (writing_ || outgoing_.empty() || !io_->socket.is_open()) return;
    writing_ = true;
    auto self = shared_from_this();
    const uint32_t generation = io_->generation;
    io_->socket.async_write_some(boost::asio::buffer(outgoing_),
                                 [self, generation](const boost::system::error_code& error, size_t written) {
                                     // The generation is compared before writing_ is touched:
                                     // after a new Start the flag belongs to the newer exchange,
                                     // and clearing it could let two writes run at once.
                                     if (generation != self->io_->generation) return;
                                     self->writing_ = false;
                                     if (self->closed_) return;
                                     self->OnWritten(error.value(), error.message(), written);
                                 });
}

void HttpDownloader::OnWritten(int errorCode, const std::string& errorText, size_t written) {
    lastIoTime_ = common::GetTickMicroseconds();
    // Must come first: on a reused connection a failed write may only mean that the server closed
    // it while idle. After a retry the state belongs to the new attempt, so nothing more may be
    // done here.
    if (errorCode != 0 && RetryOnFreshConnection()) return;
    if (errorCode != 0) {
        Scope()(common::LogSite(texts_->failureLevel), texts_->writeFailed, response_.remoteAddress.c_str(),
                channel_.c_str(), target_.url.c_str(), static_cast<unsigned>(errorCode), errorText.c_str());
        Finish();
        return;
    }
    // The socket may take only part of the request: of 100 bytes with 60 written, 40 stay at the
    // front for the next write.
    outgoing_.erase(0, written);
    DoWrite();
}

// Does nothing when a receive is already running or the exchange is closed, so callers need not
// check. The receive overwrites the buffer, so what it held must first be consumed or moved to the
// pending bytes.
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
    // The first completion sets this, a failed one too. RetryOnFreshConnection puts -1 back, so
    // the new connection is measured again.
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

// Starts the buffer over, so the previous receive must be used up. A receive that filled the
// buffer suggests that the socket holds more, and ReceiveNow tries again only in that case.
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
    // The end of the connection is a proper end only for a body that announced neither a length
    // nor chunks. With a length of 1000 and 400 bytes in, the same event is a failure, and the 400
    // bytes stay in the body.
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
// besides, a receive at a time, up to kReceivesPerTurn receives. The owner
// hears of a sized body's new bytes once, at the end: a fast node's bytes
// thus cost one turn of the engine per burst instead of one per receive,
// and the owner's bookkeeping runs once for all of them. Of a chunked body
// it hears once a chunk is whole, chunk by chunk. True when the exchange is
// over (complete or failed); false when the next receive has been started,
// the owner holds the body, or the exchange already ended.
bool HttpDownloader::ConsumeReceived() {
    // One less than the limit, because the asynchronous receive that led here was the first of the
    // turn.
    int receivesLeft = kReceivesPerTurn - 1;
    while (true) {
        const bool needMore = receivedCount_ == 0 && PendingSize() == 0;
        const int result = needMore ? 0 : DataStep();
        // Bytes taken before the failure are still offered. If the owner stops the download on
        // hearing of them, false keeps the caller from finishing an exchange that has already
        // ended.
        if (result < 0) return !OfferBody();
        const bool chunkEnded = std::exchange(chunkEnded_, false);
        // Keeps parsing while there is progress and nothing to report yet. A finished body or a
        // finished chunk falls through to the offer below.
        if (result > 0 && !response_.bodyComplete && !chunkEnded) continue;
        if (result == 0 && receivesLeft-- > 0) {
            const int received = ReceiveNow();
            if (received > 0) continue;
            // The failure has already been finished inside ReceiveNow, or the owner stopped;
            // returning true would finish it a second time.
            if (received < 0) return false;
        }
        // The order matters: the owner hears of the last bytes first, and may stop or end the body
        // while it does, so its decision is read before the body's own completion.
        if (OfferBody()) return false;
        if (TakeOwnerEnd()) return true;
        if (response_.bodyComplete) {
            response_.succeeded = true;
            return true;
        }
        if (result > 0) continue;
        // A hold stops new receives only. Chunks that have already arrived are still parsed and
        // offered by the loop before it gets here.
        if (!bodyHeld_) DoRead();
        return false;
    }
}

// Has an effect only while the body is held. If the owner ended the body during the hold, the
// exchange finishes inside this call and the listener may hear of completion before it returns.
void HttpDownloader::ResumeBody() {
    if (!bodyHeld_ || closed_) return;
    bodyHeld_ = false;
    if (TakeOwnerEnd()) {
        Finish();
        return;
    }
    DoRead();
}

// Only notes the decision. TakeOwnerEnd acts on it once the loop has control again, when a held
// body resumes or when a read fails, so the owner can call this from inside OnHttpData. Before the
// head is complete, or after the exchange has ended, it does nothing.
void HttpDownloader::EndBody(bool complete) {
    if (closed_ || !response_.headersComplete) return;
    ownerEnd_ = complete ? OwnerEnd::kComplete : OwnerEnd::kRefused;
}

// True when the owner ended the body while it heard of it; the exchange
// then ends as the owner said.
bool HttpDownloader::TakeOwnerEnd() {
    if (ownerEnd_ == OwnerEnd::kNone) return false;
    // ownerEnd_ stays set on purpose of a later check: MayKeepConnection turns such a connection
    // down, since the rest of the body may still arrive on it.
    response_.succeeded = response_.bodyComplete = ownerEnd_ == OwnerEnd::kComplete;
    return true;
}

// Tells the owner of body bytes it has not heard of. True when the owner
// stopped the download meanwhile.
bool HttpDownloader::OfferBody() {
    if (bodyOffered_ || !listener_) return closed_;
    bodyOffered_ = true;
    listener_->OnHttpData(this);
    // The owner may call Stop in here, so closed_ is read only after the call, and callers must
    // leave the exchange alone when it is true.
    return closed_;
}

// One receive that does not wait: 1 when bytes came, 0 when the socket has
// none yet (or the last receive left it empty), -1 when the exchange ended
// on a failure, reported as a failed asynchronous receive would be.
int HttpDownloader::ReceiveNow() {
    if (closed_ || reading_ || bodyHeld_ || !lastReceiveFull_ || !io_->socket.is_open()) return 0;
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
        // The bytes gathered earlier in this turn are offered before the failure is handled, so
        // the owner hears of them ahead of the completion. If it stops the download there, the
        // failure is not reported.
        if (OfferBody()) return -1;
        OnReadFailed(error.value(), error == boost::asio::error::eof, error.message());
        return -1;
    }
    TakeReceived(bytes);
    return 1;
}

// A positive result is the number of bytes used, 0 means that the unit is not whole yet, and a
// failure is negative. Consume gets each of these and leaves the bytes alone after a failure.
int HttpDownloader::DataStep() {
    const std::string_view input = StepInput();
    // Limits how much an unfinished unit can pile up. The received bytes have been appended by
    // then, so the pending buffer may pass the limit by at most one receive.
    if (static_cast<int64_t>(input.size()) > kMaxPendingSize) {
        return Refuse(texts_->invalidDataLength, static_cast<int>(input.size()), static_cast<int>(kMaxPendingSize));
    }
    const int result = response_.headersComplete ? BodyStep(input) : HeaderStep(input);
    Consume(result);
    return result;
}

// The bytes a step reads: the received ones, or, when a unit (a head, a
// size line) waits in the pending buffer, those with the received ones
// appended.
std::string_view HttpDownloader::StepInput() {
    const char* received = io_->buffer.data() + receivedOffset_;
    if (PendingSize() == 0) return std::string_view(received, receivedCount_);
    AppendPending(received, receivedCount_);
    receivedCount_ = 0;
    // The view points into the pending buffer and holds only until the next append. With 30 bytes
    // waiting and 100 received, the step sees 130 bytes in one piece.
    return std::string_view(pending_.data() + pendingOffset_, PendingSize());
}

// Drops what a step consumed from the bytes it read; received bytes of a
// unit that is not whole yet wait in the pending buffer.
void HttpDownloader::Consume(int result) {
    // Tells which buffer the step read, by the same test StepInput used. A unit that was
    // unfinished in the pending buffer needs no work here, since StepInput has already put the new
    // bytes behind it.
    const bool fromPending = PendingSize() > 0;
    if (result == 0 && !fromPending) {
        AppendPending(io_->buffer.data() + receivedOffset_, receivedCount_);
        receivedCount_ = 0;
    } else if (result > 0 && fromPending) {
        pendingOffset_ += static_cast<size_t>(result);
        if (pendingOffset_ == pending_.size()) ClearPending();
    } else if (result > 0) {
        receivedOffset_ += static_cast<size_t>(result);
        receivedCount_ -= static_cast<size_t>(result);
    }
}

// Bytes read stay where they are, before pendingOffset_, until they are at
// least as many as the unread ones: a body of many small chunks then moves
// each byte once at most, instead of the whole unread rest after each chunk.
void HttpDownloader::AppendPending(const char* data, size_t size) {
    if (size == 0) return;
    // With 600 bytes read and 500 unread, the 500 move to the front; with 100 read and 900 unread,
    // nothing moves yet.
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

// Starts parsing from the first byte each time and keeps no state of its own: until the head is
// whole it returns 0, and Consume saves the bytes for the next try.
int HttpDownloader::HeaderStep(std::string_view input) {
    if (input.size() < 4) return 0;
    HttpHead parsed;
    size_t end = 0;
    const HttpHead::Status status = parsed.Take(input, static_cast<size_t>(kMaxHeaderSize), end);
    if (status == HttpHead::Status::kTooLong) {
        return Refuse(texts_->invalidHeaderLength, static_cast<int>(input.size()), static_cast<int>(kMaxHeaderSize));
    }
    if (status == HttpHead::Status::kIncomplete) return 0;
    response_.headersComplete = true;
    headerTime_ = common::GetTickMicroseconds();
    if (status == HttpHead::Status::kNoLine) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidQuery, tag_.c_str(), 0,
                response_.remoteAddress.c_str(), channel_.c_str());
        return kFailed;
    }
    if (ReadHead(parsed, input.substr(0, parsed.linesSize)) == kFailed) return kFailed;
    if (!response_.chunked && response_.contentLength == 0) response_.bodyComplete = true;
    // One allocation for an announced body instead of repeated growth.
    if (!response_.chunked && response_.contentLength > 0) {
        // The announced length is only a claim, so the reservation stops at kMaxBodySize however
        // large the number is.
        response_.responseBody.reserve(static_cast<size_t>(std::min<int64_t>(response_.contentLength, kMaxBodySize)));
    }
    // Counts the whole head, so bytes received behind it remain as input for the first body step.
    return static_cast<int>(end);
}

int HttpDownloader::ReadHead(const HttpHead& parsed, std::string_view block) {
    // Has to run before the fields are read: it sets the length to -1, which would wipe out a
    // Content-Length already taken.
    if (ReadStatusLine(parsed.start) == kFailed) return kFailed;
    std::string transferCodings;  // every Transfer-Encoding field's list, joined
    for (const auto& [name, value] : parsed.fields) {
        response_.responseHeaders[name] = value;
        if (name == "content-length") {
            if (ReadContentLength(value) == kFailed) return kFailed;
        } else if (name == "transfer-encoding") {
            // The leading comma leaves an empty element, which ReadTransferCodings skips: fields
            // "identity" and "chunked" join to ",identity,chunked".
            transferCodings += "," + value;
        } else if (name == "content-encoding") {
            response_.contentEncoding = common::ToLower(value);
            // An encoding that cannot be inflated here is forgotten, so Finish hands the body over
            // as it came. The field itself stays readable in responseHeaders.
            if (response_.contentEncoding != "gzip" && response_.contentEncoding != "deflate")
                response_.contentEncoding.clear();
        } else if (name == "server") {
            response_.serverName = value;
        }
    }
    // A length of 0 makes HeaderStep mark the body as complete at once. Leaving out
    // ReadTransferCodings keeps chunked false, so no chunk is waited for either.
    if (method_ == "HEAD") {
        // A HEAD answer has no body, whatever its headers announce.
        response_.contentLength = 0;
    } else if (ReadTransferCodings(transferCodings) == kFailed) {
        return kFailed;
    }
    if (verbose_) {
        Scope()(common::LogSite(texts_->dumpLevel), texts_->responseHeaders, tag_.c_str(),
                response_.remoteAddress.c_str(), channel_.c_str(), std::string(block).c_str());
    }
    return 0;
}

// Expects the version, the code and an optional text. Failures here are logged at their own level
// and do not mark the answer as refused, unlike those that go through Refuse.
int HttpDownloader::ReadStatusLine(const std::vector<std::string>& parts) {
    if (parts.size() < 2) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidFirstLine, tag_.c_str(),
                static_cast<int>(parts.size()), response_.remoteAddress.c_str(), channel_.c_str());
        return kFailed;
    }
    response_.responseVersion = parts[0];
    int64_t code = 0;
    if (!common::ParseDecimal64(parts[1], code) || code > 999) {
        Scope()(common::LogSite(texts_->statusLineLevel), texts_->invalidStatusCode, tag_.c_str(), parts[1].c_str(),
                response_.remoteAddress.c_str(), channel_.c_str());
        return kFailed;
    }
    response_.responseCode = static_cast<int32_t>(code);
    response_.responseDetails = parts.size() > 2 ? parts[2] : std::string();
    // Means that no length was announced; ReadContentLength takes a value of 0 or more as an
    // earlier copy of the field.
    response_.contentLength = -1;
    return 0;
}

// A length that is no plain number, or copies that disagree, could cut or
// stretch the body: either refuses the answer, as RFC 9112 section 6.3 asks.
int HttpDownloader::ReadContentLength(const std::string& value) {
    int64_t length = 0;
    if (!common::ParseDecimal64(value, length)) return Refuse(texts_->invalidContentLength, value.c_str());
    // Two copies of 500 pass, while 500 followed by 600 refuses the answer.
    if (response_.contentLength >= 0 && length != response_.contentLength) {
        return Refuse(texts_->conflictingContentLength, static_cast<long>(response_.contentLength), value.c_str());
    }
    response_.contentLength = length;
    return 0;
}

// Chunked is the one transfer coding read here, and only alone: a body in
// any other would be taken as it came, coded (RFC 9112 section 6.1), so such
// an answer is refused. "identity" codes nothing (older servers name it for
// a body sent as it is) and is passed over wherever it stands. Any transfer
// coding named overrides a Content-Length (section 6.3), which is dropped:
// a body without chunked framing then ends with the connection, as curl
// reads it. No connection is kept after such an answer.
int HttpDownloader::ReadTransferCodings(const std::string& codings) {
    std::string listed;  // for the log line
    std::string coded;   // the codings that are not identity
    common::ForEachSplit(codings, ",", [&listed, &coded](std::string_view coding) {
        // Empty elements of the list are no codings (RFC 9110 section 5.6.1).
        coding = common::TrimmedView(coding);
        if (coding.empty()) return;
        listed += (listed.empty() ? "" : ", ") + std::string(coding);
        if (common::CompareString(std::string(coding), "identity", true) == 0) return;
        coded += (coded.empty() ? "" : ", ") + std::string(coding);
    });
    if (listed.empty()) return 0;
    // "identity, chunked" leaves "chunked" and is read as chunks; "gzip, chunked" leaves both and
    // is refused; "identity" alone leaves nothing, so the body runs to the end of the connection.
    if (!coded.empty() && common::CompareString(coded, "chunked", true) != 0) {
        return Refuse(texts_->unsupportedTransferCoding, HttpChunkHead::Shown(listed).c_str());
    }
    response_.chunked = !coded.empty();
    response_.contentLength = -1;
    response_.responseHeaders.erase("content-length");
    return 0;
}

// The size limit applies to the bytes held now, while the rest of a sized body is worked out from
// bodyBytes, which counts the body bytes taken so far. The two differ once the owner has removed
// bytes from responseBody.
int HttpDownloader::BodyStep(std::string_view input) {
    if (response_.chunked) return ChunkStep(input);
    const int64_t bodySize = static_cast<int64_t>(response_.responseBody.size());
    if (response_.contentLength < 0) {
        if (bodySize + static_cast<int64_t>(input.size()) > kMaxBodySize) {
            return Refuse(texts_->tooLargeEofContent, static_cast<int>(bodySize + input.size()),
                          static_cast<int>(kMaxBodySize));
        }
        TakeBody(input);
        return static_cast<int>(input.size());
    }
    // With a length of 1000, 900 bytes taken and 300 received, this takes 100. The other 200 stay
    // in the buffer, and MayKeepConnection then refuses to keep the connection.
    const int64_t take =
        std::min<int64_t>(static_cast<int64_t>(input.size()), response_.contentLength - response_.bodyBytes);
    if (bodySize + take > kMaxBodySize) {
        return Refuse(texts_->tooLargeContent, static_cast<long>(response_.contentLength),
                      static_cast<int>(kMaxBodySize));
    }
    TakeBody(input.substr(0, static_cast<size_t>(take)));
    if (response_.bodyBytes >= response_.contentLength) response_.bodyComplete = true;
    return static_cast<int>(take);
}

// The owner hears of a chunked body a chunk at a time: once a chunk's data
// and the line end after it are in, and once for the last chunk. The data
// is taken as it arrives all the same, straight from where it was received.
int HttpDownloader::ChunkStep(std::string_view input) {
    const int64_t bodySize = static_cast<int64_t>(response_.responseBody.size());
    // The reader is told how much room is left under the limit, so a chunk that announces too much
    // is turned down from its size, before its data is stored. The figure logged for it is capped
    // to fit the text's int.
    const HttpChunkedReader::Step step = chunks_.Read(input, kMaxBodySize - bodySize);
    if (step.status == HttpChunkedReader::Status::kInvalid) {
        return Refuse(texts_->invalidChunk, chunks_.ShownLine().c_str());
    }
    if (step.status == HttpChunkedReader::Status::kTooLarge) {
        return Refuse(texts_->tooLargeChunkedContent,
                      static_cast<int>(std::min<int64_t>(bodySize + chunks_.AnnouncedSize(), INT32_MAX)),
                      static_cast<int>(kMaxBodySize));
    }
    // AppendBody and not TakeBody, because TakeBody would mark the data for offering before its
    // chunk is whole.
    AppendBody(step.data);
    if (step.chunkEnded) {
        OfferLater();
        // Makes ConsumeReceived pause its parsing and offer this chunk before it goes on to the
        // next.
        chunkEnded_ = true;
    }
    // The trailer section is not read: the connection is not kept after a
    // chunked answer.
    if (chunks_.Done()) response_.bodyComplete = true;
    // Framing counts as consumed too: "5\r\nhello\r\n" uses up 10 bytes in total and adds 5 to the
    // body.
    return static_cast<int>(step.consumed);
}

void HttpDownloader::AppendBody(std::string_view data) {
    response_.responseBody.append(data);
    response_.bodyBytes += static_cast<int64_t>(data.size());
}

void HttpDownloader::TakeBody(std::string_view data) {
    AppendBody(data);
    if (!data.empty()) OfferLater();
}

// The owner hears of the body at the end of the turn; of a compressed one
// only when it decodes the body itself.
void HttpDownloader::OfferLater() {
    if (response_.contentEncoding.empty() || ownerDecodes_) bodyOffered_ = false;
}

// Ends an exchange in one of three ways: a redirect starts the next request, a compressed body
// goes on to InflateStep, anything else completes. The listener therefore gets one completion for
// a whole chain of redirects.
void HttpDownloader::Finish() {
    figures_.totalTime = common::GetTickMicroseconds() - startTime_;
    auto location = response_.responseHeaders.find("location");
    // Once the allowance is used up, the 302 or 303 answer itself goes to the owner as the result.
    if (response_.succeeded && autoRedirect_ && (response_.responseCode == 302 || response_.responseCode == 303) &&
        target_.redirectCount < kMaxRedirects && location != response_.responseHeaders.end() &&
        !location->second.empty()) {
        ++target_.redirectCount;
        // A copy is needed, because Start clears the headers that location points into.
        const std::string target = common::ResolveUrl(location->second, target_.url);
        Scope()(kLogInfo, texts_->redirect, tag_.c_str(), target_.url.c_str(), target.c_str(), target_.redirectCount);
        // Release has not run, so the old connection is closed even when the target is on the same
        // server. Method, headers and body go out again unchanged.
        Start(target, true);
        return;
    }
    if (!ownerDecodes_ && !response_.contentEncoding.empty() && !response_.responseBody.empty()) {
        inflater_ = std::make_unique<BodyInflater>(static_cast<size_t>(kMaxBodySize));
        InflateStep();
        return;
    }
    Complete();
}

void HttpDownloader::Complete() {
    if (!ownerDecodes_) LogResult("");
    // Comes before the listener is told, so that a Start made from inside OnHttpComplete can
    // already take over the kept connection.
    Release();
    if (listener_) listener_->OnHttpComplete(this);
}

// A body inflates a bounded step a turn of the engine, so that a few
// kilobytes that inflate to megabytes hold the engine thread no longer than
// any other answer's bytes. A body that does not inflate, or inflates past
// the limit, is no usable answer: the owner must not take the compressed
// bytes for the content, which stay as they came.
void HttpDownloader::InflateStep() {
    std::string_view rest = std::string_view(response_.responseBody).substr(inflatedFrom_);
    const bool inflating = inflater_->Inflate(rest, inflated_, kInflateStep);
    // Inflate shortens rest by what it used: with a body of 10000 bytes and 4000 left, the next
    // turn starts at 6000. The offset is stored instead of the view, which would not last between
    // turns.
    inflatedFrom_ = response_.responseBody.size() - rest.size();
    // The inflater can still hold output after the input has run out, so an empty rest alone does
    // not end the work.
    if (inflating && (!rest.empty() || inflater_->HoldsOutput())) {
        auto self = shared_from_this();
        const uint32_t generation = io_->generation;
        foundation::post(io_->context, [self, generation] {
            if (self->closed_ || generation != self->io_->generation) return;
            self->InflateStep();
        });
        return;
    }
    if (inflating && inflater_->Finish()) {
        response_.responseBody.swap(inflated_);
    } else {
        // Reads the error from the inflater, so it has to run before DropInflation destroys it.
        LogInflateFailure(inflater_->Error(), static_cast<uint64_t>(response_.responseBody.size()));
        response_.succeeded = false;
        response_.refused = true;
    }
    DropInflation();
    Complete();
}

void HttpDownloader::DropInflation() {
    inflater_.reset();
    // Swapping with an empty string gives the memory back, where clear may keep the capacity.
    // After a success this string holds the compressed bytes swapped out of the body.
    std::string().swap(inflated_);
    inflatedFrom_ = 0;
}

void HttpDownloader::Release() {
    if (!MayKeepConnection()) {
        Stop();
        return;
    }
    if (figures_.totalTime == -1) UpdateTransferFigures();
    // Here closed_ speaks of the exchange and not of the socket, which stays open: late handlers
    // and DoRead do nothing until the next Start takes the connection over.
    closed_ = true;
    reading_ = false;
    keepConnection_ = true;
    keptServer_ = connectHost_;
}

// Only an answer whose end was known from its length leaves the connection
// at a clean boundary; a chunked one may still have its last line break on
// the way.
bool HttpDownloader::MayKeepConnection() const {
    // An end set by the owner rules reuse out, as does an answer that ran to the end of the
    // connection.
    if (!keepAlive_ || target_.proxyInUse || !response_.succeeded || !response_.bodyComplete || response_.chunked ||
        response_.contentLength < 0 || ownerEnd_ != OwnerEnd::kNone)
        return false;
    // An answer can arrive before the request is fully sent, and the unsent rest would otherwise
    // mix with the next request. Connections persist by default in HTTP/1.1, so a missing
    // Connection field counts as permission below.
    if (response_.responseVersion != "HTTP/1.1" || writing_ || !outgoing_.empty()) return false;
    // Bytes left over behind the answer would be read as the start of the next one.
    if (PendingSize() != 0 || receivedCount_ != 0 || !io_->socket.is_open()) return false;
    const auto connection = response_.responseHeaders.find("connection");
    return connection == response_.responseHeaders.end() ||
           common::CompareString(connection->second, "close", true) != 0;
}

// Peeks without waiting and without taking the byte. A result of 0 means the server has closed, 1
// means it sent something nobody asked for; only "would block" shows an open and quiet connection.
bool HttpDownloader::KeptConnectionIdle() const {
    char byte = 0;
    const ssize_t got = recv(io_->socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// The server may close an idle connection just as the next request goes
// out; that request never reached it and is sent again on a new one.
bool HttpDownloader::RetryOnFreshConnection() {
    // A single byte received shows that the server was answering, so the request is not repeated
    // then. Clearing the flag below limits this to one retry per Start.
    if (!target_.reusedConnection || figures_.totalBytes > 0 || closed_) return false;
    target_.reusedConnection = false;
    Scope()(kLogInfo, texts_->keptConnectionClosed, tag_.c_str(), response_.remoteAddress.c_str(), channel_.c_str(),
            target_.url.c_str());
    boost::system::error_code ignored;
    io_->socket.close(ignored);
    io_->socket = tcp::socket(io_->context);
    // Closing the old socket makes its outstanding read or write complete with an error, and the
    // new number keeps those completions away from the new attempt.
    ++io_->generation;
    ClearPending();
    outgoing_.clear();
    receivedOffset_ = receivedCount_ = 0;
    writing_ = false;
    reading_ = false;
    figures_.responseTime = -1;
    // Uses the stored endpoint again. This may end in Finish at once if no socket can be opened,
    // so callers must return as soon as they see true.
    Connect(true);
    return true;
}

void HttpDownloader::LogInflateFailure(int result, uint64_t compressedSize) const {
    Scope()(common::LogSite(texts_->refusedLevel), texts_->decompressFailed, tag_.c_str(), channel_.c_str(), result,
            response_.contentEncoding.c_str(), static_cast<unsigned long>(compressedSize),
            BodyInflater::LimitClause(result, static_cast<size_t>(kMaxBodySize)).c_str());
}

// Times are in microseconds and the speed is in bytes per second: 3000000 bytes in 2000000
// microseconds give 1500000. The time counts from Start, so lookup and connect lower the figure.
// With a time of 0 the speed stays as it was, which avoids a division by zero.
void HttpDownloader::UpdateTransferFigures() {
    figures_.transferTime = std::max<int64_t>(0, lastIoTime_ - startTime_);
    if (figures_.transferTime >= 1) figures_.speed = figures_.totalBytes * 1000000 / figures_.transferTime;
}

// Gives "400/1000" for 400 bytes held of 1000 announced, with -1 in the last place when no length
// is known. The longer form puts the count of received body bytes between the two.
std::string HttpDownloader::DataCounts() const {
    const int held = static_cast<int>(response_.responseBody.size());
    if (texts_->resultCountsReceived) {
        return common::FormatString("%d/%ld/%ld", held, static_cast<long>(response_.bodyBytes),
                                    static_cast<long>(response_.contentLength));
    }
    return common::FormatString("%d/%ld", held, static_cast<long>(response_.contentLength));
}

// A reason that is not empty replaces the OK or FAILED verdict. A URL longer than 600 characters
// gets a line of its own, with the figures in a second one.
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

// May be called repeatedly and from inside the listener's callbacks, and does not itself call the
// listener. The answer stays readable afterwards. Outstanding operations still complete, find
// closed_ set and do nothing.
void HttpDownloader::Stop() {
    if (figures_.totalTime == -1) UpdateTransferFigures();
    closed_ = true;
    keepConnection_ = false;
    reading_ = false;
    DropInflation();
    io_->resolver.cancel();
    if (io_->socket.is_open()) {
        boost::system::error_code ignored;
        // Errors are ignored because the socket may not be connected yet, and it is closed either
        // way.
        io_->socket.shutdown(tcp::socket::shutdown_both, ignored);
        io_->socket.close(ignored);
    }
}

}  // namespace core::supernode
