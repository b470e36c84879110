#pragma once
// Internal to platform/net: the one place that knows libcurl's easy API.
#include <curl/curl.h>

#include <string>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/NetError.h"

namespace net {

// One libcurl easy handle set up for a request, with the buffers its
// answer is collected into. Used by the transfer thread and by blocking calls.
class CurlTransfer {
public:
    explicit CurlTransfer(const HttpRequest& request);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* handle() const { return easy_; }
    // The answer so far; the error is set when code is not CURLE_OK.
    HttpResponse takeResponse();
    std::optional<Error> errorFor(CURLcode code) const;

    // Runs the transfer on the calling thread.
    CURLcode perform();

    // Makes libcurl ready for use from several threads; safe to call often.
    static void initializeGlobally();
    // The platform's URL error for a libcurl failure; osErrno is the system
    // error behind it (CURLINFO_OS_ERRNO), 0 when there is none.
    static Error urlError(CURLcode code, long osErrno, const std::string& url, const char* detail);
    // Its code: -1009 only when the device has no network, -1004 for a host
    // that refused or could not be reached, -1003 for a name not found.
    static long urlErrorCode(CURLcode code, long osErrno, bool deviceOffline);

private:
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    void headerLine(std::string line);
    void applyRequest(const HttpRequest& request);

    CURL* easy_ = nullptr;
    curl_slist* headerList_ = nullptr;
    std::string url_;
    std::string requestBody_;
    size_t maxBodyBytes_ = 0;
    // Set once the body passed maxBodyBytes_ and was dropped.
    bool passedLimit_ = false;
    HttpResponse response_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

}  // namespace net
