#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"

namespace boost::asio {
class io_context;
}
namespace core::common {
class SteadyTimer;
}
namespace core::supernode {
class HttpDownloader;
}

namespace tools::upnp {

class HttpClientListener;

// One HTTP/1.0 exchange with the gateway: the description GET or a SOAP
// POST. A gateway that accepts the connection and never answers is given
// up after the time-out, and the listener hears of it like any failure.
// Keeps itself alive until the exchange ends, so its creator may drop it
// once started. Engine thread only.
class HttpClient : public core::supernode::HttpDownloaderListener, public std::enable_shared_from_this<HttpClient> {
public:
    HttpClient(boost::asio::io_context& ioService, std::weak_ptr<HttpClientListener> listener, int32_t timeoutMs);
    virtual ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void setTaskName(const std::string& name) { taskName_ = name; }
    void setTaskType(int type) { taskType_ = type; }
    void setMethod(const std::string& method) { method_ = method; }
    void setRequestHeader(const std::string& name, const std::string& value);
    void setRequestBody(const std::string& body) { requestBody_ = body; }

    void start(const std::string& url);
    // Ends the exchange without telling the listener.
    void close();

    int taskType() const { return taskType_; }
    // -1 until a status line arrived.
    int statusCode() const;
    const std::string& body() const;
    // Our address on the connection to the gateway.
    const std::string& localAddress() const;
    bool timedOut() const { return timedOut_; }

    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;

private:
    void onTimeout();
    // The exchange's one-line summary.
    void logResult() const;
    void complete();

    boost::asio::io_context& ioService_;
    std::weak_ptr<HttpClientListener> listener_;
    int32_t timeoutMs_;
    std::string taskName_;
    int taskType_ = -1;
    std::string method_;
    std::shared_ptr<core::supernode::HttpDownloader> downloader_;
    std::unique_ptr<core::common::SteadyTimer> timer_;
    // Set while an exchange runs: the downloader reports to a plain pointer.
    std::shared_ptr<HttpClient> keepAlive_;
    std::string requestBody_;
    bool timedOut_ = false;
};

}  // namespace tools::upnp
