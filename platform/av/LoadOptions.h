#pragma once

namespace av {

// How an item reads its URL. Times are seconds of real time: network
// waits do not follow the virtual clock of tests.
struct LoadOptions {
    double openTimeout = 15;    // opening the URL and reading stream information
    double readTimeout = 10;    // any one read once the stream plays
    double forwardBuffer = 10;  // media read ahead of the play position
};

}  // namespace av
