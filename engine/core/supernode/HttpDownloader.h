#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Compression.h"
#include "engine/core/supernode/HttpChunkedReader.h"
#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/core/supernode/HttpDownloaderTexts.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

struct HttpHead;
class BodyInflater;

// One HTTP/1.1 request, on a fresh connection closed after the response, or
// with keepAlive on a connection a previous request of this downloader to
// the same server left open (a kept connection the server has closed in the
// meantime is replaced by a fresh one, once). Follows 302/303 by itself, reads sized, chunked and
// until-close bodies, inflates gzip and deflate (a bounded step a turn of
// the engine, once the body is in). There is no TLS: an https
// URL fails at once rather than go out as plain HTTP. It has no time-out: the owner
// runs a timer and calls LogResult("timeout") and Stop() when it expires.
// Must be owned through a shared pointer before Start; pending operations
// keep it alive. Engine thread only.
class HttpDownloader : public std::enable_shared_from_this<HttpDownloader> {
public:
    // The engine's download lines: each names the channel.
    static const HttpDownloaderTexts kOwnTexts;
    // Largest body kept in memory (bytes), received or inflated.
    static constexpr int64_t kMaxBodySize = Compression::kMaxResponseBodySize;
    // Largest header block (bytes).
    static constexpr int64_t kMaxHeaderSize = 102400;
    // Largest amount of received bytes waiting to be consumed.
    static constexpr int64_t kMaxPendingSize = kMaxBodySize + kMaxHeaderSize;
    static constexpr int kMaxRedirects = 20;
    // Bytes one receive may take. Large, so that a CDN range of a few
    // hundred kilobytes arrives in a few system calls rather than dozens.
    static constexpr size_t kReceiveSize = 131072;
    // Receives made in one turn of the engine while the socket holds more
    // (up to a megabyte per turn, so other work of the engine still runs).
    static constexpr int kReceivesPerTurn = 8;
    // Inflated bytes one turn of the engine makes of a compressed body.
    static constexpr size_t kInflateStep = 262144;

    HttpDownloader(boost::asio::io_context& ioService, HttpDownloaderListener* listener);
    virtual ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Owners call it once with isRedirect false; the download calls it again
    // with true to follow a redirect. Every failure ends in OnHttpComplete.
    void Start(const std::string& url, bool isRedirect);
    // Ends at once without telling the listener. Idempotent.
    void Stop();
    // Writes the result line(s); reason is a short word ("timeout",
    // "cancel"), or empty for the download's own verdict.
    void LogResult(const std::string& reason);

    // Settings, given by the owner before Start; kept across redirects.
    // tag names the kind of request and channel the owning channel, in every
    // log line.
    void SetLogLabels(const std::string& tag, const std::string& channel = std::string());
    void SetMethod(const std::string& method) { method_ = method; }                    // empty means GET
    void SetRequestVersion(const std::string& version) { requestVersion_ = version; }  // empty: HTTP/1.1
    void SetRequestBody(const std::string& body) { requestBody_ = body; }
    // Connects the first request to this host instead of the URL's.
    void ConnectFirstTo(const std::string& serverAddress) { serverAddress_ = serverAddress; }
    void SetVerbose(bool verbose) { verbose_ = verbose; }
    void SetAcceptCompressed(bool accept) { acceptCompressed_ = accept; }
    void SetUseGlobalProxy(bool use) { useGlobalProxy_ = use; }
    // The owner takes a compressed body as it arrives, through OnHttpData
    // like any other, and decodes it itself; it also writes the result line
    // (LogResult) when the download ends.
    void SetOwnerDecodes(bool decodes) { ownerDecodes_ = decodes; }
    // For an owner that decodes the body, from its OnHttpData: the body ends
    // here and the rest of the answer is not read. With complete, what came
    // is the whole body (a compressed stream that has ended); otherwise the
    // answer is refused and the download fails.
    void EndBody(bool complete);
    // For an owner that decodes the body, from its OnHttpData: no more of
    // the answer is read until ResumeBody, while the owner works through
    // what it has in steps of its own. An EndBody given meanwhile ends the
    // exchange at ResumeBody.
    void HoldBody() { bodyHeld_ = true; }
    void ResumeBody();
    // Writes the line of a body that did not inflate (result: the inflater's
    // error), in this download's texts; for an owner that decodes the body.
    void LogInflateFailure(int result, uint64_t compressedSize) const;
    // What the log lines say; the texts live as long as the program.
    void SetLogTexts(const HttpDownloaderTexts& texts) { texts_ = &texts; }
    // Asks the server to keep the connection for the next Start to the same
    // host and port. Never through a proxy, and only after a complete
    // answer of announced length: anything else closes as without it.
    void SetKeepAlive(bool keepAlive) { keepAlive_ = keepAlive; }
    // Fills the answer as if a 200 with this body had come from host for url,
    // for a request the owner answers from what it holds.
    void AnswerFromCache(const std::string& url, const std::string& host, const std::string& remoteAddress,
                         const std::string& body);

    const std::string& Tag() const { return tag_; }
    const std::string& Channel() const { return channel_; }
    const std::string& Method() const { return method_; }
    const std::string& RequestBody() const { return requestBody_; }
    const std::string& ServerAddress() const { return serverAddress_; }
    bool AcceptsCompressed() const { return acceptCompressed_; }
    bool UsesGlobalProxy() const { return useGlobalProxy_; }
    bool IsVerbose() const { return verbose_; }
    bool KeepsAlive() const { return keepAlive_; }

    // Extra request header lines, in name order; kept across redirects.
    void SetRequestHeader(const std::string& name, const std::string& value) { requestHeaders_[name] = value; }
    void ClearRequestHeaders() { requestHeaders_.clear(); }
    const std::map<std::string, std::string>& RequestHeaders() const { return requestHeaders_; }
    // Whether a 302 or 303 answer is followed (the default).
    void SetAutoRedirect(bool follow) { autoRedirect_ = follow; }

    // Where the request goes: written by Start, again for each redirect.
    struct Target {
        std::string url;
        std::string scheme;
        std::string host;
        uint16_t port = 0;
        std::string hostHeader;
        std::string requestTarget;
        int32_t redirectCount = 0;
        bool proxyInUse = false;
        // This exchange went over the connection an earlier one left open.
        bool reusedConnection = false;
    };

    // The answer, reset by Start.
    struct Response {
        bool succeeded = false;
        int32_t responseCode = -1;
        std::string responseVersion;
        std::string responseDetails;
        std::string serverName;
        int64_t contentLength = -1;  // -1 when the response names none
        bool chunked = false;
        std::string contentEncoding;                         // "gzip", "deflate" or empty
        std::map<std::string, std::string> responseHeaders;  // names lower-cased
        // The body as it arrived, or what is left of it after the owner took
        // the bytes OnHttpData offered; the size limit bounds what is held.
        std::string responseBody;
        int64_t bodyBytes = 0;      // body bytes received, taken ones included
        std::string remoteAddress;  // "address:port" of the server or proxy
        std::string localAddress;   // our end of the connection, address only
        bool headersComplete = false;
        bool bodyComplete = false;
        // The answer was refused for what it is: its framing, a length, a
        // bound, or a body that does not inflate. Fetching it again would
        // bring the same.
        bool refused = false;
    };

    // Figures in microseconds of the engine clock, reset by Start; -1 when
    // the stage did not happen.
    struct Figures {
        int64_t resolveTime = -1;
        int64_t connectTime = -1;
        int64_t responseTime = -1;
        int64_t totalTime = -1;
        int64_t transferTime = -1;
        int64_t speed = -1;      // bytes per second
        int64_t totalBytes = 0;  // every byte received, headers included
    };

    const Target& GetTarget() const { return target_; }
    const Response& GetResponse() const { return response_; }
    const Figures& GetFigures() const { return figures_; }
    // The owner has taken the body bytes held so far: they are let go.
    void DiscardBody() { response_.responseBody.clear(); }
    bool IsClosed() const { return closed_; }

    // Whether the last exchange left its connection open for the next Start.
    bool HoldsConnection() const { return keepConnection_; }

private:
    friend struct HttpDownloaderTestAccess;
    class Io;

    std::string tag_;
    std::string channel_;
    std::string method_;
    std::string requestVersion_;
    std::string requestBody_;
    std::string serverAddress_;
    bool verbose_ = false;
    bool acceptCompressed_ = true;
    bool useGlobalProxy_ = true;
    bool keepAlive_ = false;
    bool ownerDecodes_ = false;
    const HttpDownloaderTexts* texts_ = &kOwnTexts;
    std::map<std::string, std::string> requestHeaders_;
    bool autoRedirect_ = true;

    Target target_;
    Response response_;
    Figures figures_;
    bool closed_ = false;
    bool reading_ = false;

    void ResetResponse();
    // Ends the exchange; keeps the connection when the answer allows it.
    void Release();
    bool MayKeepConnection() const;
    // Whether the kept connection is still open with nothing unread on it.
    bool KeptConnectionIdle() const;
    // A kept connection failed before any answer byte: connects afresh
    // once. False when this exchange may not try again.
    bool RetryOnFreshConnection();
    void SplitUrl(bool isRedirect, std::string& connectHost, uint16_t& connectPort);
    void EscapeRequestTarget();
    void OnResolved(int errorCode, const std::string& errorText);
    void Connect(bool direct);
    void OnConnected(int errorCode, const std::string& errorText);
    std::string BuildRequest() const;
    void DoWrite();
    void OnWritten(int errorCode, const std::string& errorText, size_t written);
    void DoRead();
    void OnRead(int errorCode, bool endOfStream, const std::string& errorText, size_t bytes);
    void TakeReceived(size_t bytes);
    void OnReadFailed(int errorCode, bool endOfStream, const std::string& errorText);
    bool ConsumeReceived();
    bool OfferBody();
    int ReceiveNow();
    // The steps that read the answer return the bytes they consumed (0:
    // wait for more), or kFailed; the readers of the head, 0 or kFailed.
    static constexpr int kFailed = -1;
    int DataStep();
    std::string_view StepInput();
    void Consume(int result);
    size_t PendingSize() const { return pending_.size() - pendingOffset_; }
    void AppendPending(const char* data, size_t size);
    void ClearPending();
    int HeaderStep(std::string_view input);
    int ReadHead(const HttpHead& parsed, std::string_view block);
    int ReadStatusLine(const std::vector<std::string>& parts);
    int ReadContentLength(const std::string& value);
    int ReadTransferCodings(const std::string& codings);
    int BodyStep(std::string_view input);
    int ChunkStep(std::string_view input);
    void AppendBody(std::string_view data);
    void TakeBody(std::string_view data);
    void OfferLater();
    // The one way an answer is refused for what it is: logs text (after the
    // tag, args, then the server and the channel), marks the answer refused
    // and returns kFailed.
    template <typename... Args>
    int Refuse(const char* text, Args... args);
    bool TakeOwnerEnd();
    void Finish();
    void Complete();
    void InflateStep();
    void DropInflation();
    common::LogScope Scope() const { return common::LogScope(texts_->scope); }
    std::string DataCounts() const;
    void UpdateTransferFigures();

    HttpDownloaderListener* listener_;
    std::unique_ptr<Io> io_;
    std::string connectHost_;  // host and port text being resolved, for logs
    std::string outgoing_;
    // Received bytes kept for a unit (a head, a chunk) that was not whole;
    // those before pendingOffset_ are read already.
    std::string pending_;
    size_t pendingOffset_ = 0;
    // Unconsumed part of the receive buffer.
    size_t receivedOffset_ = 0;
    size_t receivedCount_ = 0;
    // The last receive filled the buffer: the socket may hold more.
    bool lastReceiveFull_ = false;
    // The owner has heard of every body byte taken so far.
    bool bodyOffered_ = true;
    enum class OwnerEnd { kNone, kComplete, kRefused };
    OwnerEnd ownerEnd_ = OwnerEnd::kNone;  // what the owner said of the body (EndBody)
    bool bodyHeld_ = false;                // HoldBody: no receive until ResumeBody
    bool chunkEnded_ = false;              // the last step ended a chunk: the owner hears of it now
    // A compressed body on its way through the inflater: the bytes of
    // responseBody before inflatedFrom_ are inflated into inflated_.
    std::unique_ptr<BodyInflater> inflater_;
    std::string inflated_;
    size_t inflatedFrom_ = 0;
    HttpChunkedReader chunks_;  // where a chunked body stands
    // Internal time points, engine microseconds.
    int64_t startTime_ = 0;
    int64_t resolvedTime_ = 0;
    int64_t connectedTime_ = 0;
    int64_t headerTime_ = 0;
    int64_t lastIoTime_ = 0;
    bool writing_ = false;
    bool keepConnection_ = false;
    std::string keptServer_;  // connectHost_ of the kept connection
};

}  // namespace core::supernode
