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
    // empties it. A compressed body comes once, inflated, when it is whole.
    virtual int32_t OnHttpData(HttpClient* client) { return 0; }
    // The request ended, whether or not it succeeded; not after Stop().
    virtual void OnHttpComplete(HttpClient* client) = 0;

protected:
    ~HttpClientListener() = default;
};

// One request of an offline download on the engine's downloader: its log
// lines name no channel, it asks for gzip and deflate and inflates them
// itself. An inflated body is held whole until the answer's framing ends it
// and it inflated whole, so a corrupt one is refused before the owner
// stores any of it; it may grow to the downloader's body bound, and a
// compressed body that would inflate past that, or that does not inflate,
// ends the request as failed at once.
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
    // The length of the body as delivered: the inflated length of a
    // compressed body, else the "Content-Length" (-1 when none).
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
    // The answer was refused for what it is (its framing, a length, a bound,
    // or a body that does not inflate): fetching it again would bring the
    // same.
    bool Refused() const;

    // The downloader's lines as this client writes them.
    static const core::supernode::HttpDownloaderTexts& Texts();

private:
    int32_t OnHttpData(core::supernode::HttpDownloader* downloader) override;
    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;
    bool Compressed() const;
    void Inflate();
    bool FinishInflating();
    void FailInflating(int result);

    HttpClientListener* listener_;
    std::shared_ptr<core::supernode::HttpDownloader> downloader_;
    std::unique_ptr<core::supernode::BodyInflater> inflater_;
    std::string inflated_;
    int32_t inflatingRedirect_ = 0;  // the redirect whose answer is being inflated
    bool inflateFailed_ = false;
    bool completed_ = false;
    bool delivered_ = false;  // an inflated body now stands for the answer's
    int64_t deliveredLength_ = 0;
    bool stopped_ = false;
};

}  // namespace logic::download
