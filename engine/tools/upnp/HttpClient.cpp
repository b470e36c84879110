#include "engine/tools/upnp/HttpClient.h"

#include <chrono>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/tools/upnp/HttpClientListener.h"
#include "platform/foundation/Asio.h"

namespace tools::upnp {

namespace {

using namespace core::common::log_names;

constexpr core::common::LogScope kHttpClientLog{"tools::upnp::HttpClient"};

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
    downloader_->LogResult("timeout");
    downloader_->Stop();
    complete();
}

void HttpClient::OnHttpComplete(core::supernode::HttpDownloader*) {
    timer_->Cancel();
    complete();
}

void HttpClient::complete() {
    // Hold ourselves through the call: the listener may drop its reference.
    auto self = std::move(keepAlive_);
    if (!self) return;
    if (auto listener = listener_.lock()) listener->onHttpCompleted(*this);
}

}  // namespace tools::upnp
