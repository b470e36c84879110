#pragma once
#include "engine/core/supernode/HttpDownloader.h"

namespace core::supernode {

// The tests' way into a download's results: where it went, the answer and
// its figures, by reference, so a test can stand in for a server's reply
// without a network.
struct HttpDownloaderTestAccess {
    explicit HttpDownloaderTestAccess(HttpDownloader& downloader)
        : target(downloader.target_), response(downloader.response_), figures(downloader.figures_) {}

    HttpDownloader::Target& target;
    HttpDownloader::Response& response;
    HttpDownloader::Figures& figures;
};

inline HttpDownloaderTestAccess Edit(HttpDownloader& downloader) { return HttpDownloaderTestAccess(downloader); }

}  // namespace core::supernode
