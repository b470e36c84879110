#pragma once
#include <map>
#include <string>

namespace net {

// Error domains. The URL domain and its codes follow the platform's URL
// loading numbers, since callers compare against them (-999 cancelled,
// -1001 timed out, -1004 host refused or unreachable, -1009 the device is
// offline).
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
// JSON that could not be parsed (code 3840, as the platform's parser reports it).
inline constexpr const char* kJSONErrorDomain = "NSCocoaErrorDomain";
// Errors of the asynchronous TCP socket (codes in SocketErrorCode).
inline constexpr const char* kSocketErrorDomain = "net.socket";
// Errors of the websocket client.
inline constexpr const char* kWebSocketErrorDomain = "net.websocket";
// Operating-system error numbers (errno values).
inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

namespace URLError {
inline constexpr long Unknown = -1;
inline constexpr long Cancelled = -999;
inline constexpr long BadURL = -1000;
inline constexpr long TimedOut = -1001;
inline constexpr long UnsupportedURL = -1002;
inline constexpr long CannotFindHost = -1003;
inline constexpr long CannotConnectToHost = -1004;
inline constexpr long NetworkConnectionLost = -1005;
inline constexpr long HTTPTooManyRedirects = -1007;
inline constexpr long NotConnectedToInternet = -1009;
inline constexpr long BadServerResponse = -1011;
inline constexpr long ZeroByteResource = -1014;
inline constexpr long CannotDecodeContentData = -1016;
inline constexpr long DataLengthExceedsMaximum = -1103;
inline constexpr long SecureConnectionFailed = -1200;
}  // namespace URLError

inline constexpr long kJSONParseErrorCode = 3840;

// User-info keys.
inline constexpr const char* kErrorFailingURLKey = "NSErrorFailingURLStringKey";
inline constexpr const char* kErrorDescriptionKey = "NSLocalizedDescription";

// An error as the application sees it: a domain, a code and extra texts.
struct Error {
    std::string domain;
    long code = 0;
    std::map<std::string, std::string> userInfo;

    std::string description() const;
    // The user info written as one "{key = value; ...}" text.
    std::string userInfoDescription() const;

    static Error make(std::string domain, long code, std::string description, std::string failingUrl = {});
};

}  // namespace net
