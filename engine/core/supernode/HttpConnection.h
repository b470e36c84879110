#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "engine/core/supernode/HttpConnectionListener.h"
#include "engine/core/supernode/HttpOutputQueue.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {

class HttpServer;
class HttpConnectionIo;
class HttpConnectionIoPool;
struct HttpHead;

// One accepted connection of the local HTTP server: parses requests (request
// line, headers, Content-Length body), hands each to the server's handler and
// writes the answers in the order the send operations are called. Pending
// reads and writes keep it alive; the server's list owns it. Engine thread
// only.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    using HeaderMap = std::map<std::string, std::string>;

    // Asked of a streamed answer for its next bytes.
    using Producer = std::function<void(HttpConnection&)>;

    static constexpr size_t kReceiveSize = 4096;
    // Larger request heads are answered 431, larger bodies 413 (and bodies
    // larger than the route reads, as the handler says): every byte held
    // here is held per client.
    static constexpr int64_t kMaxHeaderSize = 32768;
    static constexpr int64_t kMaxRequestBodySize = HttpConnectionListener::kDefaultMaxBodySize;
    // A URL longer than a request head can carry is no URL: a parameter
    // that decodes or inflates to more holds none.
    static constexpr int64_t kMaxUrlSize = kMaxHeaderSize;
    static constexpr int64_t kMaxPendingSize = kMaxRequestBodySize + kMaxHeaderSize;
    // Most answer bytes a connection holds before it stops asking its
    // producer and stops reading further requests (the peer reads slowly).
    static constexpr size_t kSendWindow = 262144;
    // Bodies of complete responses up to this size (bytes) are never
    // compressed.
    static constexpr size_t kCompressThreshold = 100;

    // ioService is the server's: the socket comes from the server's pool.
    HttpConnection(HttpServer& server, boost::asio::io_context& ioService);
    virtual ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // Called by the server right after the accept; now is the accept's
    // time (engine microseconds) when the server has read it already.
    void Start();
    void Start(int64_t now);
    // Closes the socket; the caller removes the connection from its server.
    void Close();
    bool IsOpen() const;
    // No request in progress or waiting for its answer, nothing to write.
    bool IsIdle() const;
    // A request is being read (or the rest of a refused one dropped) and
    // nothing is answered or written: the client, not the engine, is due.
    bool IsReadingRequest() const;
    // When the first byte of the request being read arrived (engine
    // microseconds); 0 when none is.
    int64_t RequestStartTime() const { return requestStartTime_; }
    // Memory is held for the request being read (as last told to the server).
    bool HoldsUnfinishedBytes() const { return heldReported_ > 0; }
    // What is too slow at now (engine microseconds): "request" (head and
    // body not in within the server's request time-out) or "write" (the
    // peer takes nothing); null when nothing is. Idle connections are the
    // server's expiry's.
    const char* Overdue(int64_t now) const;
    void SetKeepAlive(bool on, int32_t maxRequests);

    // Each send returns false and sends nothing when the connection is closed
    // or no request waits for an answer. Bodies are taken over, not copied:
    // pass them with std::move where the caller is done with them.
    bool SendResponseWithHeaders(int32_t code, const std::string& details, const std::string& contentType,
                                 std::string data, const HeaderMap& headers);
    bool SendResponse(int32_t code, const std::string& details, const std::string& contentType, std::string data);
    // A complete answer whose body is length bytes of bytes, or of an open
    // file, from offset; the same head as SendResponseWithHeaders, never
    // compressed, and no copy of the body.
    bool SendSharedResponse(int32_t code, const std::string& details, const std::string& contentType,
                            std::shared_ptr<const std::string> bytes, size_t offset, size_t length,
                            const HeaderMap& headers);
    bool SendFileResponse(int32_t code, const std::string& details, const std::string& contentType,
                          std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length,
                          const HeaderMap& headers);
    bool SendRedirect(int32_t code, const std::string& details, const std::string& contentType,
                      const std::string& location);
    // The head of a totalLength-byte answer and its first bytes; the rest
    // follows with SendData, and an empty SendData ends it.
    bool SendPieceResponse(int32_t code, const std::string& details, const std::string& contentType,
                           const std::string& firstData, uint64_t totalLength, const HeaderMap& headers);
    bool SendData(std::string data);
    // More of a streamed answer without copying: length bytes of bytes from
    // offset, or of an open file from offset (sent with sendfile).
    bool SendShared(std::shared_ptr<const std::string> bytes, size_t offset, size_t length);
    bool SendFile(std::shared_ptr<const SharedFile> file, int64_t offset, int64_t length);
    // The head of a chunked answer and its first chunk; the rest follows with
    // SendChunk, and an empty SendChunk ends it.
    bool SendChunkedResponse(int32_t code, const std::string& details, const std::string& contentType,
                             const std::string& firstChunk, const HeaderMap& headers);
    bool SendChunk(const std::string& data);

    // From HoldWrites to ReleaseWrites the sends only queue their bytes;
    // the release writes them, so a head and the body sent right behind it
    // leave together instead of the head in a packet of its own.
    void HoldWrites() {
        holdWrites_ = true;
        heldTime_ = 0;
    }
    void ReleaseWrites();

    // Answer bytes queued or being written.
    size_t PendingOutput() const;
    // Whether a streamed answer should hand on more now.
    bool WantsMore() const { return !closed_ && PendingOutput() < kSendWindow; }
    // Streams an answer with back-pressure: more is called on the engine
    // thread (never inside this call) each time the bytes waiting fall below
    // kSendWindow, until ClearProducer or Close. Later requests on the
    // connection wait until then.
    void SetProducer(Producer more);
    void ClearProducer();
    // Run once when the connection closes, whoever closes it; an empty
    // handler removes it.
    void SetCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    bool HasCloseHandler() const { return static_cast<bool>(closeHandler_); }

    HttpConnectionIo& Io() { return *io_; }

    // The current request's decoded query parameter, fallback when it has none.
    std::string Param(const char* name, const std::string& fallback = std::string()) const {
        const auto found = request_.params.find(name);
        return found == request_.params.end() ? fallback : found->second;
    }
    // The current request's header (lower-case name), empty when it has none.
    std::string Header(const char* name) const {
        const auto found = request_.headers.find(name);
        return found == request_.headers.end() ? std::string() : found->second;
    }

    // The request being answered: its request line, query parameters,
    // headers and body as they arrived.
    struct Request {
        std::string method;
        std::string url;       // one leading "/" of "//" dropped, path normalised
        std::string path;      // url before "?" or "#"
        std::string protocol;  // of the request line; answers say "HTTP/1.1", or "RTSP/1.0" to RTSP
        HeaderMap params;      // decoded query parameters
        HeaderMap headers;     // names lower-cased
        int64_t contentLength = 0;
        std::string body;
    };
    const Request& GetRequest() const { return request_; }

    // Set by the server when it takes the connection: "address:port" of the peer.
    void SetClientAddress(std::string address) { clientAddress_ = std::move(address); }
    const std::string& ClientAddress() const { return clientAddress_; }
    // Set by a handler around answers that may be deflated or gzipped.
    void SetCompress(bool compress) { compress_ = compress; }
    // The answer is an endless stream: the peer ending its side means it left,
    // not that it waits for the answer.
    void SetEndsWithPeer() { endsWithPeer_ = true; }

    bool IsClosed() const { return closed_; }
    int64_t LastActivity() const { return lastActivity_; }  // engine microseconds

private:
    friend struct HttpConnectionTestAccess;

    std::function<void()> closeHandler_;

    // What a write that ended reports: the bytes written, or the failure.
    struct WriteResult {
        int failure = 0;
        uint64_t bytes = 0;
        bool file = false;
    };

    bool CanRead() const;
    // Without keep-alive: the answer that ends the connection is queued, and
    // no request waits for one.
    bool HasQueuedLastAnswer() const;
    bool ReadNow();
    void DoRead();
    void OnRead(int errorCode, bool endOfStream, const std::string& errorText, size_t bytes);
    void Received(size_t bytes);
    void BeginStep(int64_t now);
    void EndStep();
    bool ProcessReceived();
    bool RunDataSteps();
    void ReleaseEmptyBuffers();
    // Bytes of memory held for the request still being read.
    int64_t HeldBytes() const;
    // Tells the server how much is held for the unfinished request; false
    // when this connection has to go to keep the server's budget.
    bool AccountHeldBytes();
    int64_t MaxBodySize() const;
    void StashReceived();
    void OfferRoom();
    int DataStep();
    std::string_view UnreadInput();
    // The bytes a step took are read.
    void DropUnread(size_t bytes);
    int HeadStep(std::string_view data);
    int BodyStep(std::string_view data);
    bool ParseHead(HttpHead& parsed);
    // The request is HTTP/1.1 with "Expect: 100-continue".
    bool ExpectsContinue() const;
    // Queues "100 Continue" for the request whose body is due, when no
    // answer before it is still to come.
    void QueueContinue();
    // False when the path or a decoded query key or value holds a NUL byte.
    bool ParseTarget();
    void Dispatch();
    void RefuseRequest(int32_t code, const char* details);
    bool CanSend() const;
    bool IsHeadRequest() const;
    // Every send opens with one of these: false when nothing can be sent
    // (the connection closed, or no request waits for an answer), else the
    // connection counts as active from now. BeginAnswer opens a send that
    // starts an answer, which decides whether the connection is kept alive
    // after it.
    bool BeginSend();
    bool BeginAnswer();
    // Logs and queues the head of a complete answer with a body of length
    // bytes (dataSize before compression), once BeginAnswer let it start.
    void QueueCompleteHead(int32_t code, const std::string& details, const std::string& contentType, uint64_t length,
                           const std::string& extraLines, uint64_t dataSize);
    void FinishResponse();
    std::string BuildHead(int32_t code, const std::string& details, const std::string& contentType,
                          std::string_view lengthLines, std::string_view extraLines, bool lastModified) const;
    void Queue(std::string bytes);
    // Now (engine microseconds), read once for the sends of a step.
    int64_t StepTime();
    void DoWrite();
    void CorkUntilClose();
    ssize_t SendGathered(size_t count, int flags);
    // Writes the count gathered pieces without waiting; true when the
    // socket took them all.
    bool WriteGatheredNow(size_t count);
    void WriteGathered(size_t count);
    void WaitForRoom();
    void CompleteWrite(WriteResult done);
    void FinishWrite(const WriteResult& done);
    void WriteFileRun();
    void OnWritten(int errorCode, const std::string& errorText, uint64_t bytes);
    void CloseSocket(bool shutdownFirst);
    // Without shutdownFirst the socket is only closed: right when every
    // byte of the answer is out.
    void CloseAndRemove(bool shutdownFirst = true);
    void FinishConnection();
    void DiscardInput(size_t discarded);

    Request request_;
    std::string clientAddress_;
    bool closed_ = false;
    bool keepAlive_ = false;
    bool compress_ = false;
    // A polling path: request and response log lines are left out.
    bool quiet_ = false;
    bool endsWithPeer_ = false;
    int32_t pendingRequests_ = 0;
    int32_t sentResponses_ = 0;
    int32_t maxRequests_ = 0;
    int64_t lastActivity_ = 0;
    HttpServer& server_;
    // Where io_ comes from and goes back to.
    std::shared_ptr<HttpConnectionIoPool> ioPool_;
    std::unique_ptr<HttpConnectionIo> io_;
    bool readingBody_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool holdWrites_ = false;
    bool corked_ = false;
    // Non-zero: the status that refuses the current request (a body length
    // the connection will not take, or a target it will not serve).
    int32_t refused_ = 0;
    // The request being read waits for "100 Continue" before its body.
    bool continueDue_ = false;
    // When the first byte of the request still being read arrived; 0 when
    // none is being read.
    int64_t requestStartTime_ = 0;
    // When the last write started or completed.
    int64_t writeTime_ = 0;
    // The time of the read step whose handlers run now, and of the held
    // batch of sends; 0 outside them.
    int64_t readTime_ = 0;
    int64_t heldTime_ = 0;
    // Within a step that reads and answers; the write that completed in it,
    // finished when it ends.
    bool inStep_ = false;
    std::optional<WriteResult> stepWrite_;
    Producer producer_;
    std::string input_;
    // input_ and the body's memory, as last told to the server.
    int64_t heldReported_ = 0;
    // Kept with the socket, so that a new connection finds its memory.
    HttpOutputQueue& output_;
};

}  // namespace core::supernode
