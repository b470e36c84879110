#pragma once
#include <string>

namespace av {

// Why an item could not be opened or played on: a code of this module and
// the reader's own description.
struct MediaError {
    static constexpr const char* kDomain = "com.korvanta.av.error";
    enum Code : int {
        CannotOpen = -11800,  // the URL could not be opened or is not media
        NoPlayableStream = -11801,
        ReadFailed = -11802,  // the stream broke off after it had started
        TimedOut = -11803,    // opening or reading waited past its time-out
    };

    std::string domain = kDomain;
    int code = 0;
    std::string description;
};

}  // namespace av
