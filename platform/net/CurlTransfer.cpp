#include "platform/net/CurlTransfer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>

#include <openssl/crypto.h>

#include "platform/net/Reachability.h"

namespace net {

namespace {

// Header values come from callers (device names, tokens); a line break in
// one would start a new header line on the wire, so it is dropped.
std::string headerLine(const std::string& name, const std::string& value) {
    std::string clean = value;
    clean.erase(std::remove_if(clean.begin(), clean.end(), [](char c) { return c == '\r' || c == '\n'; }), clean.end());
    if (clean.empty()) return name + ";";  // libcurl's form for an empty value
    return name + ": " + clean;
}

long millis(double seconds) {
    if (!(seconds > 0)) return 0;  // no limit
    return std::max(1L, static_cast<long>(std::llround(seconds * 1000.0)));
}

// The host part of a URL, or "" when it has none.
std::string hostOf(const std::string& url) {
    std::string host;
    CURLU* parsed = curl_url();
    char* part = nullptr;
    if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = part;
        curl_free(part);
    }
    curl_url_cleanup(parsed);
    return host;
}

// A failure to reach another machine says "offline" only when this device has
// no usable network at all; this machine itself can always be reached.
bool deviceOfflineFor(const std::string& url) {
    std::string host = hostOf(url);
    if (Reachability::isLoopbackHost(host)) return false;
    return Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
           NetworkStatus::NotReachable;
}

}  // namespace

long CurlTransfer::urlErrorCode(CURLcode code, long osErrno, bool deviceOffline) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return URLError::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return deviceOffline ? URLError::NotConnectedToInternet : URLError::CannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // No route to any network is the kernel's way of saying "offline";
            // a refused or unreachable host is that host's problem.
            if (deviceOffline || osErrno == ENETUNREACH || osErrno == ENETDOWN) return URLError::NotConnectedToInternet;
            return URLError::CannotConnectToHost;
        case CURLE_UNSUPPORTED_PROTOCOL: return URLError::UnsupportedURL;
        case CURLE_URL_MALFORMAT: return URLError::BadURL;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: return URLError::NetworkConnectionLost;
        case CURLE_TOO_MANY_REDIRECTS: return URLError::HTTPTooManyRedirects;
        case CURLE_BAD_CONTENT_ENCODING: return URLError::CannotDecodeContentData;
        case CURLE_FILESIZE_EXCEEDED: return URLError::DataLengthExceedsMaximum;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE: return URLError::SecureConnectionFailed;
        default: return URLError::Unknown;
    }
}

void CurlTransfer::initializeGlobally() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenSSL, under curl, would clean itself up in an exit handler that
        // the first thread to use it registers, often a worker that started
        // after the process-wide pools: the handler would run before those
        // pools' threads end, and each of them would leave its per-thread
        // state behind. Without the handler, a thread frees its own state
        // when it ends, and the rest goes with the process.
        OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

Error CurlTransfer::urlError(CURLcode code, long osErrno, const std::string& url, const char* detail) {
    std::string text = detail && *detail ? detail : curl_easy_strerror(code);
    bool offline =
        (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) &&
        deviceOfflineFor(url);
    return Error::make(kURLErrorDomain, urlErrorCode(code, osErrno, offline), text, url);
}

CurlTransfer::CurlTransfer(const HttpRequest& request) : url_(request.url), maxBodyBytes_(request.maxBodyBytes) {
    initializeGlobally();
    easy_ = curl_easy_init();
    applyRequest(request);
}

CurlTransfer::~CurlTransfer() {
    if (easy_) curl_easy_cleanup(easy_);
    if (headerList_) curl_slist_free_all(headerList_);
}

void CurlTransfer::applyRequest(const HttpRequest& request) {
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    // Only web schemes, also after a redirect: a server must not be able to
    // send the client to file:// or other protocols.
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request.followsRedirects ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    // Loopback services are always reached directly, whatever proxy the
    // environment names.
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, millis(request.timeoutInterval));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, millis(request.timeoutInterval));
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    // An announced length past the limit ends the transfer before any of
    // the body is read; a HEAD answer announces a body it never sends.
    if (request.method != "HEAD")
        curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));

    if (request.method == "GET") {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST") curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || !request.body.empty()) {
            requestBody_ = request.body;
            curl_easy_setopt(easy_, CURLOPT_POST, 1L);
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, requestBody_.data());
            curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody_.size()));
        }
    }

    HttpHeaders headers = request.headers;
    if (request.cachePolicy == CachePolicy::ReloadIgnoringLocalAndRemoteCacheData) {
        if (!headers.has("Cache-Control")) headers.set("Cache-Control", "no-cache");
        if (!headers.has("Pragma")) headers.set("Pragma", "no-cache");
    }
    if (!headers.has("Expect")) headerList_ = curl_slist_append(headerList_, "Expect:");
    for (const auto& [name, value] : headers.fields()) {
        headerList_ = curl_slist_append(headerList_, net::headerLine(name, value).c_str());
    }
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<CurlTransfer*>(self);
    auto& body = transfer.response_.body;
    if (body.size() + size * count > transfer.maxBodyBytes_) {
        // What came so far is let go at once, not when the task ends;
        // returning short makes libcurl stop the transfer with a write error.
        transfer.passedLimit_ = true;
        std::string().swap(body);
        return 0;
    }
    body.append(data, size * count);
    return size * count;
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<CurlTransfer*>(self)->headerLine(std::string(data, size * count));
    return size * count;
}

void CurlTransfer::headerLine(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or a 100 Continue) starts a new answer.
        response_.headers.clear();
        response_.body.clear();
        auto space = line.find(' ');
        response_.statusCode = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    response_.headers.add(line.substr(0, colon), value);
}

HttpResponse CurlTransfer::takeResponse() {
    char* effective = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &effective);
    response_.url = effective ? effective : url_;
    return std::move(response_);
}

std::optional<Error> CurlTransfer::errorFor(CURLcode code) const {
    if (code == CURLE_OK) return std::nullopt;
    if (passedLimit_ || code == CURLE_FILESIZE_EXCEEDED) {
        return Error::make(
            kURLErrorDomain, URLError::DataLengthExceedsMaximum,
            "The answer is longer than the " + std::to_string(maxBodyBytes_) + " bytes this request reads.", url_);
    }
    long osErrno = 0;
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
    return urlError(code, osErrno, url_, errorText_);
}

CURLcode CurlTransfer::perform() { return curl_easy_perform(easy_); }

}  // namespace net
