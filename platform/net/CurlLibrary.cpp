// libcurl, opened on first use. curl brings TLS, Kerberos, LDAP, SSH and
// IDN libraries, about thirty in all; mapping and relocating them at start-up
// cost a start more than anything else it does. The platform library does
// not link curl: the functions it calls are defined here and each looks up
// its namesake in curl once, on its first call.
#include "platform/net/CurlLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

#include "platform/foundation/LazyLibrary.h"

namespace net {
namespace {

foundation::LazyLibrary& library() {
    // Never destroyed: the background opener may still run at exit.
    static auto& curl = *new foundation::LazyLibrary({"libcurl.so.4"}, "cannot send requests");
    return curl;
}

}  // namespace

void CurlLibrary::openInBackground() { library().openInBackground(); }

void* CurlLibrary::symbol(const char* name) { return library().require(name); }

}  // namespace net

// Each call goes to the function of the same name in curl, found once.
// The names are in parentheses where curl's headers define a checking macro
// of the same name.
#define WN_CURL_FUNCTION(name) \
    static const auto real = reinterpret_cast<decltype(&(name))>(net::CurlLibrary::symbol(#name))

extern "C" {

CURLcode curl_global_init(long flags) {
    WN_CURL_FUNCTION(curl_global_init);
    return real(flags);
}

CURL* curl_easy_init(void) {
    WN_CURL_FUNCTION(curl_easy_init);
    return real();
}

// libcurl's declarations name an enum as the last argument before the
// variable ones; clang takes its promotion to int for undefined behaviour in
// va_start, yet an enum of int is passed as an int, which is all libcurl's
// own definitions rely on too.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The one argument after the option has the type the option's number range
// gives it (see CURLOPTTYPE_*), and goes on with that type.
CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    WN_CURL_FUNCTION(curl_easy_setopt);
    va_list arguments;
    va_start(arguments, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        code = real(curl, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        code = real(curl, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using Callback = void (*)(void);
        code = real(curl, option, va_arg(arguments, Callback));
    } else if (option < CURLOPTTYPE_BLOB) {
        code = real(curl, option, va_arg(arguments, curl_off_t));
    } else {
        code = real(curl, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return code;
}

CURLcode curl_easy_perform(CURL* curl) {
    WN_CURL_FUNCTION(curl_easy_perform);
    return real(curl);
}

void curl_easy_cleanup(CURL* curl) {
    WN_CURL_FUNCTION(curl_easy_cleanup);
    real(curl);
}

// Every CURLINFO_* takes a pointer to where the value goes.
CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    WN_CURL_FUNCTION(curl_easy_getinfo);
    va_list arguments;
    va_start(arguments, info);
    void* where = va_arg(arguments, void*);
    va_end(arguments);
    return real(curl, info, where);
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

const char* curl_easy_strerror(CURLcode code) {
    WN_CURL_FUNCTION(curl_easy_strerror);
    return real(code);
}

void curl_free(void* pointer) {
    WN_CURL_FUNCTION(curl_free);
    real(pointer);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    WN_CURL_FUNCTION(curl_slist_append);
    return real(list, text);
}

void curl_slist_free_all(curl_slist* list) {
    WN_CURL_FUNCTION(curl_slist_free_all);
    real(list);
}

CURLM* curl_multi_init(void) {
    WN_CURL_FUNCTION(curl_multi_init);
    return real();
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    WN_CURL_FUNCTION(curl_multi_add_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    WN_CURL_FUNCTION(curl_multi_remove_handle);
    return real(multi, curl);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    WN_CURL_FUNCTION(curl_multi_perform);
    return real(multi, running);
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    WN_CURL_FUNCTION(curl_multi_cleanup);
    return real(multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* left) {
    WN_CURL_FUNCTION(curl_multi_info_read);
    return real(multi, left);
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extraFds[], unsigned int extraCount, int timeoutMs, int* ready) {
    WN_CURL_FUNCTION(curl_multi_poll);
    return real(multi, extraFds, extraCount, timeoutMs, ready);
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    WN_CURL_FUNCTION(curl_multi_wakeup);
    return real(multi);
}

CURLU* curl_url(void) {
    WN_CURL_FUNCTION(curl_url);
    return real();
}

void curl_url_cleanup(CURLU* url) {
    WN_CURL_FUNCTION(curl_url_cleanup);
    real(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    WN_CURL_FUNCTION(curl_url_get);
    return real(url, what, part, flags);
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    WN_CURL_FUNCTION(curl_url_set);
    return real(url, what, part, flags);
}

}  // extern "C"

#undef WN_CURL_FUNCTION
