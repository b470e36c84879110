#include "engine/logic/download/HttpClient.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/BodyInflater.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderTexts.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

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
    : io_(ioService),
      listener_(listener),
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
    ResetInflating();
    inflatingRedirect_ = 0;
    answerEnded_ = false;
    completed_ = false;
    downloader_->Start(url, false);
}

void HttpClient::Stop() {
    ++generation_;
    stepPosted_ = false;
    downloader_->Stop();
}

void HttpClient::LogResult(const std::string& reason) { downloader_->LogResult(reason); }

int32_t HttpClient::Status() const { return downloader_->GetResponse().responseCode; }

const std::string& HttpClient::ReasonPhrase() const { return downloader_->GetResponse().responseDetails; }

int64_t HttpClient::ContentLength() const {
    if (!Inflates()) return downloader_->GetResponse().contentLength;
    return completed_ ? inflatedBytes_ : -1;
}

const std::map<std::string, std::string>& HttpClient::Headers() const {
    return downloader_->GetResponse().responseHeaders;
}

const std::string& HttpClient::Body() const { return Inflates() ? inflated_ : downloader_->GetResponse().responseBody; }

void HttpClient::EmptyBody() {
    inflated_.clear();
    downloader_->DiscardBody();
}

int64_t HttpClient::Speed() const { return downloader_->GetFigures().speed; }

int64_t HttpClient::ReceivedBodyBytes() const { return downloader_->GetResponse().bodyBytes; }

const std::string& HttpClient::Url() const { return downloader_->GetTarget().url; }

const std::string& HttpClient::Scheme() const { return downloader_->GetTarget().scheme; }

bool HttpClient::Refused() const { return inflateFailed_ || downloader_->GetResponse().refused; }

bool HttpClient::Inflates() const { return !downloader_->GetResponse().contentEncoding.empty(); }

int32_t HttpClient::OnHttpData(HttpDownloader*) {
    if (!Inflates()) {
        if (!listener_) return 0;
        const auto self = shared_from_this();  // the owner may drop this client
        return listener_->OnHttpData(this);
    }
    TakeCompressed();
    if (!stepPosted_ && !inflateFailed_) {
        downloader_->HoldBody();
        PostInflateStep();
    }
    return 0;
}

// Takes the compressed bytes the downloader holds. The bytes of a redirect
// answer start a body of their own.
void HttpClient::TakeCompressed() {
    if (downloader_->GetTarget().redirectCount != inflatingRedirect_) ResetInflating();
    if (!inflateFailed_) {
        if (compressedAt_ == compressed_.size()) {
            compressed_.clear();
            compressedAt_ = 0;
        }
        compressed_ += downloader_->GetResponse().responseBody;
    }
    downloader_->DiscardBody();
}

void HttpClient::ResetInflating() {
    ++generation_;
    stepPosted_ = false;
    inflatingRedirect_ = downloader_->GetTarget().redirectCount;
    inflater_.reset();
    std::string().swap(compressed_);
    compressedAt_ = 0;
    inflated_.clear();
    inflatedBytes_ = 0;
    inflateFailed_ = false;
}

// One bounded step a turn of the engine, after the downloader's: the owner
// gets what it inflated to, and the answer is read on (or ended) only once
// the compressed bytes taken are used up, so a few kilobytes that inflate
// to megabytes hold the engine thread no longer than a step each turn. The answer's framing ends the body and the
// inflater says whether it ended whole: a gzip body may hold several
// members. A body that fails to inflate ends the answer at once, so a
// server that streams for ever cannot hold the request: past the
// inflater's bounds, or at the first byte that is neither a member nor its
// end.
void HttpClient::InflateStep() {
    const auto self = shared_from_this();  // the owner may drop this client
    stepPosted_ = false;
    // The answer was a redirect, followed meanwhile: its body is no one's.
    if (downloader_->GetTarget().redirectCount != inflatingRedirect_) {
        ResetInflating();
        return;
    }
    if (!inflater_) inflater_ = std::make_unique<BodyInflater>(static_cast<size_t>(HttpDownloader::kMaxBodySize));
    std::string_view rest = std::string_view(compressed_).substr(compressedAt_);
    const size_t held = inflated_.size();
    const bool inflating = inflater_->Inflate(rest, inflated_, HttpDownloader::kInflateStep);
    compressedAt_ = compressed_.size() - rest.size();
    inflatedBytes_ += static_cast<int64_t>(inflated_.size() - held);
    if (!inflating) {
        FailInflating(inflater_->Error());
        EndFailedAnswer();
        return;
    }
    if (inflated_.size() > held && listener_) {
        const uint32_t generation = generation_;
        listener_->OnHttpData(this);
        if (generation != generation_) return;  // the owner ended the request
    }
    if (InflatingMore()) {
        PostInflateStep();
    } else if (answerEnded_) {
        Complete();
    } else {
        downloader_->ResumeBody();
    }
}

bool HttpClient::InflatingMore() const {
    return compressedAt_ < compressed_.size() || (inflater_ && inflater_->HoldsOutput());
}

void HttpClient::PostInflateStep() {
    stepPosted_ = true;
    foundation::post(io_, [weak = weak_from_this(), generation = generation_] {
        const auto self = weak.lock();
        if (self && generation == self->generation_) self->InflateStep();
    });
}

// The downloader ends the answer as refused, and completes the request
// (through OnHttpComplete) when it is done with it.
void HttpClient::EndFailedAnswer() {
    if (answerEnded_) {
        Complete();
        return;
    }
    downloader_->EndBody(false);
    downloader_->ResumeBody();
}

bool HttpClient::InflatedWhole() {
    if (!Inflates()) return true;
    if (inflateFailed_) return false;
    if (!inflater_ || inflater_->Finish()) return true;
    FailInflating(inflater_->Error());
    return false;
}

void HttpClient::FailInflating(int result) {
    downloader_->LogInflateFailure(result, static_cast<uint64_t>(downloader_->GetResponse().bodyBytes));
    inflateFailed_ = true;
    std::string().swap(compressed_);
    compressedAt_ = 0;
    std::string().swap(inflated_);
}

void HttpClient::OnHttpComplete(HttpDownloader*) {
    if (downloader_->GetTarget().redirectCount != inflatingRedirect_) ResetInflating();
    answerEnded_ = true;
    // A step under way completes the request once the body is inflated.
    if (!stepPosted_) Complete();
}

void HttpClient::Complete() {
    const auto self = shared_from_this();  // the owner may drop this client
    completed_ = downloader_->GetResponse().succeeded && InflatedWhole();
    LogResult(completed_ ? "" : "FAILED");
    Stop();
    if (listener_) listener_->OnHttpComplete(this);
}

}  // namespace logic::download
