#include "engine/logic/download/HttpClient.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/BodyInflater.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderTexts.h"

namespace logic::download {

using core::supernode::BodyInflater;
using core::supernode::HttpDownloader;
using namespace core::common::log_names;

namespace {

// The downloader's lines as a download client writes them: under its own
// name and without the channel ("%.0s" takes the channel argument and
// prints nothing).
const core::supernode::HttpDownloaderTexts kClientTexts = {
    .scope = "logic::download::HttpClient",
    .start =
        "[%s]Start%s download url(%s), range(%s), method(%s), server(%s:%s)%.0s, proxy(%s), %d addtional "
        "header(s) ...",
    .secureNotSupported = "[%s]Secure url not supported, no TLS client%.0s, url(%s)",
    .resolvedButClosed = "[%s]Resolved but task closed%.0s, url(%s)",
    .resolveFailed = "[%s]Resolve domain failed, host(%s)%.0s, url(%s) (%u:%s)",
    .openSocketFailed = "[%s]Open socket failed, host(%s), url(%s)%.0s (%u:%s)",
    .resolved = "[%s]Resolved %s to address(%s) %s, url(%s)%.0s, start connect ...",
    .connectFailed = "[%s]Connect to server failed, host(%s), url(%s) (%u:%s)",
    .connected = "[%s]Connected to ip(%s)%.0s, url(%s)",
    .sendRequest = "[%s]%.0sSend request: %s",
    .writeFailed = "Write failed to(%s)%.0s, url(%s) (%u:%s)",
    .firstBytes = "[%s]Received first bytes response(%d bytes) from server%.0s, url(%s)",
    .readFailed = "[%s]Read failed from(%s), content length(%s), chunked(%s)%.0s, url(%s) (%u:%s)",
    .invalidDataLength = "[%s]Read invalid data length(%d/%d) from(%s)%.0s",
    .invalidHeaderLength = "[%s]Read invalid shakehand header length(%d/%d) from(%s)%.0s",
    .invalidQuery = "[%s]Invalid query size(%d) from(%s)%.0s",
    .invalidFirstLine = "[%s]Invalid query size(%d) from(%s), first line error%.0s",
    .invalidStatusCode = "[%s]Invalid status code(%s) from(%s)%.0s",
    .invalidContentLength = "[%s]Invalid content length(%s) from(%s)%.0s",
    .conflictingContentLength = "[%s]Conflicting content lengths(%ld, %s) from(%s)%.0s",
    .responseHeaders = "[%s]Server(%s)%.0s response headers: %s",
    .tooLargeEofContent = "[%s]Too large eof content data length(%d/%d) from(%s)%.0s",
    .tooLargeContent = "[%s]Too large content data length(%ld/%d) from(%s)%.0s",
    .tooLargeChunkedContent = "[%s]Too large chunked content data length(%d/%d) from(%s)%.0s",
    .invalidChunk = "[%s]Invalid chunk(%s) from(%s)%.0s",
    .unsupportedTransferCoding = "[%s]Unsupported transfer coding(%s) from(%s)%.0s",
    .decompressFailed = "[%s]Decompress response data failed%.0s, result(%d), method(%s), data size(%lu)%s",
    .redirect = "[%s]Download auto redirect, url(%s) to(%s), redirect %d times",
    .keptConnectionClosed = "[%s]Kept connection to(%s) closed by the server, connect again%.0s, url(%s)",
    .result = "[%s]Download %s%.0s, url(%s), %s",
    .resultUrl = "[%s]Download %s%.0s, url(%s)",
    .resultFigures = "[%s]Response %.0s%s",
    .dumpLevel = kLogTrace,
    .resultCountsReceived = true,
};

}  // namespace

HttpClient::HttpClient(boost::asio::io_context& ioService, HttpClientListener* listener)
    : listener_(listener),
      downloader_(
          std::make_shared<HttpDownloader>(ioService, static_cast<core::supernode::HttpDownloaderListener*>(this))) {
    downloader_->SetLogTexts(kClientTexts);
    downloader_->SetOwnerDecodes(true);
}

HttpClient::~HttpClient() { downloader_->Stop(); }

const core::supernode::HttpDownloaderTexts& HttpClient::Texts() { return kClientTexts; }

void HttpClient::SetName(const std::string& name) { downloader_->SetLogLabels(name); }

void HttpClient::SetVerbose(bool verbose) { downloader_->SetVerbose(verbose); }

void HttpClient::SetRequestHeader(const std::string& name, const std::string& value) {
    downloader_->SetRequestHeader(name, value);
}

void HttpClient::Start(const std::string& url) {
    inflater_.reset();
    inflated_.clear();
    inflatingRedirect_ = 0;
    inflateFailed_ = false;
    completed_ = false;
    delivered_ = false;
    deliveredLength_ = 0;
    stopped_ = false;
    downloader_->Start(url, false);
}

void HttpClient::Stop() {
    stopped_ = true;
    downloader_->Stop();
}

void HttpClient::LogResult(const std::string& reason) { downloader_->LogResult(reason); }

int32_t HttpClient::Status() const { return downloader_->GetResponse().responseCode; }

const std::string& HttpClient::ReasonPhrase() const { return downloader_->GetResponse().responseDetails; }

int64_t HttpClient::ContentLength() const {
    return delivered_ ? deliveredLength_ : downloader_->GetResponse().contentLength;
}

const std::map<std::string, std::string>& HttpClient::Headers() const {
    return downloader_->GetResponse().responseHeaders;
}

const std::string& HttpClient::Body() const {
    return Compressed() ? inflated_ : downloader_->GetResponse().responseBody;
}

void HttpClient::EmptyBody() {
    inflated_.clear();
    downloader_->DiscardBody();
}

int64_t HttpClient::Speed() const { return downloader_->GetFigures().speed; }

int64_t HttpClient::ReceivedBodyBytes() const { return downloader_->GetResponse().bodyBytes; }

const std::string& HttpClient::Url() const { return downloader_->GetTarget().url; }

const std::string& HttpClient::Scheme() const { return downloader_->GetTarget().scheme; }

bool HttpClient::Refused() const { return inflateFailed_ || downloader_->GetResponse().refused; }

bool HttpClient::Compressed() const { return !downloader_->GetResponse().contentEncoding.empty(); }

int32_t HttpClient::OnHttpData(HttpDownloader*) {
    if (!Compressed()) {
        if (!listener_) return 0;
        const auto self = shared_from_this();  // the owner may drop this client
        return listener_->OnHttpData(this);
    }
    Inflate();
    return 0;
}

// Takes the compressed bytes the downloader holds. The bytes of a redirect
// answer start a body of their own. The answer's framing ends the body, and
// the inflater says whether it ended whole: a gzip body may hold several
// members. A body that fails to inflate ends the answer at once, so a server
// that streams for ever cannot hold the request: past the inflater's
// bounds, or at the first byte that is neither a member nor its end.
void HttpClient::Inflate() {
    const HttpDownloader::Response& response = downloader_->GetResponse();
    const int32_t redirects = downloader_->GetTarget().redirectCount;
    if (redirects != inflatingRedirect_) {
        inflater_.reset();
        inflated_.clear();
        inflateFailed_ = false;
        inflatingRedirect_ = redirects;
    }
    if (response.responseBody.empty() || inflateFailed_) {
        downloader_->DiscardBody();
        return;
    }
    if (!inflater_) inflater_ = std::make_unique<BodyInflater>(static_cast<size_t>(HttpDownloader::kMaxBodySize));
    const bool inflated = inflater_->Feed(response.responseBody.data(), response.responseBody.size(), inflated_);
    downloader_->DiscardBody();
    if (!inflated) {
        FailInflating(inflater_->Error());
        downloader_->EndBody(false);
    }
}

bool HttpClient::FinishInflating() {
    if (!Compressed()) return true;
    Inflate();
    if (inflateFailed_) return false;
    if (!inflater_ || inflater_->Finish()) return true;
    FailInflating(inflater_->Error());
    return false;
}

// Nothing of a body that does not inflate whole is handed on: the owner
// must not store part of it, nor the compressed bytes, as the content.
void HttpClient::FailInflating(int result) {
    downloader_->LogInflateFailure(result, static_cast<uint64_t>(downloader_->GetResponse().bodyBytes));
    inflateFailed_ = true;
    inflated_.clear();
    inflated_.shrink_to_fit();
}

void HttpClient::OnHttpComplete(HttpDownloader*) {
    const auto self = shared_from_this();  // the owner may drop this client
    completed_ = downloader_->GetResponse().succeeded && FinishInflating();
    if (completed_ && !inflated_.empty()) {
        // A compressed body reaches the owner once, whole, as plain bytes do.
        delivered_ = true;
        deliveredLength_ = static_cast<int64_t>(inflated_.size());
        if (listener_) listener_->OnHttpData(this);
        if (stopped_) return;  // the owner ended the request and wrote its result
    }
    LogResult(completed_ ? "" : "FAILED");
    Stop();
    if (listener_) listener_->OnHttpComplete(this);
}

}  // namespace logic::download
