#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"

namespace boost::asio {
class io_context;
}

namespace core::supernode {
class BodyInflater;
struct HttpDownloaderTexts;
}  // namespace core::supernode

namespace logic::download {

class HttpClient;

// What a download client tells its owner, on the engine thread.
class HttpClientListener {
public:
    // Body bytes wait in the client's body (Body()); the owner takes them and
    // empties it. A compressed body comes inflated, part by part.
    virtual int32_t OnHttpData(HttpClient* client) { return 0; }
    // The request ended, whether or not it succeeded; not after Stop().
    virtual void OnHttpComplete(HttpClient* client) = 0;

protected:
    ~HttpClientListener() = default;
};

// One request of an offline download on the engine's downloader: its log
// lines name no channel, it asks for gzip and deflate and inflates them
// itself, a bounded step a turn of the engine (the downloader reads no
// more of the answer meanwhile), each step's output handed to the owner as
// it comes. A compressed body may inflate to the downloader's body bound;
// one that would inflate past that, or that does not inflate, ends the
// request as failed at once. A compressed answer that does not end whole
// (Completed() false) leaves its parts worthless: the owner drops what it
// stored of them.
// Engine thread only; held by a shared pointer.
class HttpClient final : public std::enable_shared_from_this<HttpClient>,
                         private core::supernode::HttpDownloaderListener {
public:
    HttpClient(boost::asio::io_context& ioService, HttpClientListener* listener);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Settings, given before Start. name is shown in brackets in every line.
    void SetName(const std::string& name);
    void SetVerbose(bool verbose);
    void SetRequestHeader(const std::string& name, const std::string& value);

    void Start(const std::string& url);
    // Ends at once without telling the listener.
    void Stop();
    // Writes the result line; reason is a short word ("cancel", "timeout"),
    // or empty for the request's own verdict.
    void LogResult(const std::string& reason);

    int32_t Status() const;  // -1 until the status line is read
    const std::string& ReasonPhrase() const;
    // The length of the body as delivered: the "Content-Length" (-1 when
    // none), or for a compressed body its inflated length once it is whole
    // (-1 until then).
    int64_t ContentLength() const;
    const std::map<std::string, std::string>& Headers() const;  // names lower-cased
    const std::string& Body() const;
    void EmptyBody();
    int64_t Speed() const;  // bytes per second, -1 until measured
    // Body bytes received so far, compressed ones included.
    int64_t ReceivedBodyBytes() const;
    // The URL after redirects.
    const std::string& Url() const;
    const std::string& Scheme() const;
    // The whole answer arrived (and inflated, when compressed).
    bool Completed() const { return completed_; }
    // The answer is compressed: its content comes inflated.
    bool Inflates() const;
    // The answer was refused for what it is (its framing, a length, a bound,
    // or a body that does not inflate): fetching it again would bring the
    // same.
    bool Refused() const;

    // The downloader's lines as this client writes them.
    static const core::supernode::HttpDownloaderTexts& Texts();

private:
    int32_t OnHttpData(core::supernode::HttpDownloader* downloader) override;
    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;
    void TakeCompressed();
    void ResetInflating();
    void InflateStep();
    bool InflatingMore() const;
    void PostInflateStep();
    void EndFailedAnswer();
    bool InflatedWhole();
    void FailInflating(int result);
    void Complete();

    boost::asio::io_context& io_;
    HttpClientListener* listener_;
    std::shared_ptr<core::supernode::HttpDownloader> downloader_;
    std::unique_ptr<core::supernode::BodyInflater> inflater_;
    // Compressed bytes taken from the downloader; those before
    // compressedAt_ are inflated.
    std::string compressed_;
    size_t compressedAt_ = 0;
    std::string inflated_;  // inflated bytes the owner has not taken
    int64_t inflatedBytes_ = 0;
    int32_t inflatingRedirect_ = 0;  // the redirect whose answer is being inflated
    // Bumped by Start, Stop and a new answer: a posted step of an earlier
    // one does nothing.
    uint32_t generation_ = 0;
    bool stepPosted_ = false;
    bool answerEnded_ = false;  // the downloader is done with the answer
    bool inflateFailed_ = false;
    bool completed_ = false;
};

}  // namespace logic::download
