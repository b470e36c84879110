#include "engine/tools/upnp/HttpClient.h"

#include <chrono>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderTexts.h"
#include "engine/tools/upnp/HttpClientListener.h"
#include "platform/foundation/Asio.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kHttpClientLog{"tools::upnp::HttpClient"};

// The downloader's lines as the gateway client writes them: under its own
// name, without channel, range, proxy or content length ("%.0s" takes an
// argument and prints nothing; arguments past a text's last are not read).
// Steps and refused answers are traced, failures told at the info level.
const core::supernode::HttpDownloaderTexts kClientTexts = {
    .scope = "tools::upnp::HttpClient",
    .start = "[%s]Start%.0s download url(%s) ...",
    .secureNotSupported = "[%s]Secure url not supported, no TLS client%.0s, url(%s)",
    .resolvedButClosed = "[%s]Resolved but task closed%.0s, url(%s)",
    .resolveFailed = "[%s]Resolve domain failed, host(%s)%.0s, url(%s) (%u:%s)",
    .openSocketFailed = "[%s]Open socket failed, host(%s), url(%s)%.0s (%u:%s)",
    .resolved = "[%s]Resolved %s to address(%s) %s, url(%s)",
    .connectFailed = "[%s]Connect to server failed, host(%s), url(%s) (%u:%s)",
    .connected = "[%s]Connected to ip(%s)%.0s, url(%s)",
    .sendRequest = "[%s]%.0sSend request: %s",
    .writeFailed = "Write failed to(%s)%.0s, url(%s) (%u:%s)",
    .firstBytes = "[%s]Received first bytes response(%d bytes) from server%.0s, url(%s)",
    .readFailed = "[%s]Read failed from(%s)%.0s%.0s%.0s, url(%s) (%u:%s)",
    .invalidDataLength = "[%s]Read invalid data length(%d/%d) from(%s)",
    .invalidHeaderLength = "[%s]Read invalid shakehand header length(%d/%d) from(%s)",
    .invalidQuery = "[%s]Invalid query size(%d) from(%s)",
    .invalidFirstLine = "[%s]Invalid query size(%d) from(%s), first line error",
    .invalidStatusCode = "[%s]Invalid status code(%s) from(%s)",
    .invalidContentLength = "[%s]Invalid content length(%s) from(%s)",
    .conflictingContentLength = "[%s]Conflicting content lengths(%ld, %s) from(%s)",
    .responseHeaders = "[%s]Server(%s)%.0s response headers: %s",
    .tooLargeEofContent = "[%s]Too large eof content data length(%d/%d) from(%s)",
    .tooLargeContent = "[%s]Too large content data length(%ld/%d) from(%s)",
    .tooLargeChunkedContent = "[%s]Too large chunked content data length(%d/%d) from(%s)",
    .invalidChunk = "[%s]Invalid chunk(%s) from(%s)",
    .unsupportedTransferCoding = "[%s]Unsupported transfer coding(%s) from(%s)",
    // Never written: the client asks for no encoding and decodes nothing.
    .decompressFailed = "[%s]Decompress response data failed%.0s, result(%d), method(%s), data size(%lu)%s",
    .redirect = "[%s]Download auto redirect, url(%s) to(%s), redirect %d times",
    .keptConnectionClosed = "[%s]Kept connection to(%s) closed by the server, connect again%.0s, url(%s)",
    // The client writes its result line itself (logResult).
    .result = "[%s]Download %s%.0s, url(%s), %s",
    .resultUrl = "[%s]Download %s%.0s, url(%s)",
    .resultFigures = "[%s]Response %.0s%s",
    .dumpLevel = kLogTrace,
    .resultCountsReceived = false,
    .logsBodyEndAtClose = true,
    .startLevel = kLogTrace,
    .failureLevel = kLogInfo,
    .refusedLevel = kLogTrace,
    .statusLineLevel = kLogTrace,
};

// Milliseconds of a figure in microseconds; -1 (not measured) stays.
long Millis(int64_t micros) { return static_cast<long>(micros >= 1 ? micros / 1000 : micros); }

}  // namespace

HttpClient::HttpClient(boost::asio::io_context& ioService, std::weak_ptr<HttpClientListener> listener,
                       int32_t timeoutMs)
    : ioService_(ioService),
      listener_(std::move(listener)),
      timeoutMs_(timeoutMs),
      downloader_(std::make_shared<core::supernode::HttpDownloader>(ioService, this)),
      timer_(std::make_unique<core::common::SteadyTimer>(ioService)) {
    downloader_->SetRequestVersion("HTTP/1.0");
    downloader_->SetAcceptCompressed(false);
    downloader_->SetUseGlobalProxy(false);
    downloader_->SetLogTexts(kClientTexts);
    // The body is handed on as it came: the request asks for no encoding,
    // and a gateway's answer is small. It also leaves the result line to us.
    downloader_->SetOwnerDecodes(true);
}

HttpClient::~HttpClient() { downloader_->Stop(); }

void HttpClient::setRequestHeader(const std::string& name, const std::string& value) {
    downloader_->SetRequestHeader(name, value);
}

void HttpClient::start(const std::string& url) {
    close();
    timedOut_ = false;
    downloader_->SetLogLabels(taskName_);
    downloader_->SetMethod(method_.empty() ? "POST" : method_);
    downloader_->SetRequestBody(requestBody_);
    keepAlive_ = shared_from_this();
    timer_->ArmFor(*this, std::chrono::milliseconds(timeoutMs_), [](HttpClient& client) {
        if (client.keepAlive_) client.onTimeout();
    });
    downloader_->Start(url, false);
}

void HttpClient::close() {
    downloader_->Stop();
    timer_->Cancel();
    keepAlive_.reset();
}

int HttpClient::statusCode() const { return timedOut_ ? -1 : downloader_->GetResponse().responseCode; }

const std::string& HttpClient::body() const { return downloader_->GetResponse().responseBody; }

const std::string& HttpClient::localAddress() const { return downloader_->GetResponse().localAddress; }

void HttpClient::onTimeout() {
    kHttpClientLog(kLogInfo, "[%s]No answer within %d ms, url(%s)", taskName_.c_str(), timeoutMs_,
                   downloader_->GetTarget().url.c_str());
    timedOut_ = true;
    downloader_->Stop();
    logResult();
    complete();
}

void HttpClient::OnHttpComplete(core::supernode::HttpDownloader*) {
    timer_->Cancel();
    logResult();
    complete();
}

void HttpClient::logResult() const {
    const auto& response = downloader_->GetResponse();
    const auto& figures = downloader_->GetFigures();
    kHttpClientLog(kLogTrace,
                   "[%s]Download %s, url(%s), response code(%d), version(%s), details(%s), data(%d Bytes), "
                   "transfer(%s), encoding(%s), resolved time(%ld ms), connected time(%ld ms), responsed time(%ld "
                   "ms), total used time(%ld ms), transfered time(%ld ms), speed(%ld Byte/s), bytes(%ld)",
                   taskName_.c_str(), response.succeeded && !timedOut_ ? "OK" : "FAILED",
                   downloader_->GetTarget().url.c_str(), statusCode(), response.responseVersion.c_str(),
                   response.responseDetails.c_str(), static_cast<int>(response.responseBody.size()),
                   response.chunked ? "chunked" : "normal", response.contentEncoding.c_str(),
                   Millis(figures.resolveTime), Millis(figures.connectTime), Millis(figures.responseTime),
                   Millis(figures.totalTime), Millis(figures.transferTime), static_cast<long>(figures.speed),
                   static_cast<long>(figures.totalBytes));
}

void HttpClient::complete() {
    // Hold ourselves through the call: the listener may drop its reference.
    auto self = std::move(keepAlive_);
    if (!self) return;
    if (auto listener = listener_.lock()) listener->onHttpCompleted(*this);
}

}  // namespace tools::upnp
