#pragma once
#include <cstdint>

namespace core::supernode {

class HttpDownloader;

// What a download tells its owner. Both calls run on the engine thread.
class HttpDownloaderListener {
public:
    // Body bytes were consumed into responseBody (never for a compressed
    // body, unless the owner decodes it): a sized body's once a turn of the
    // engine, a chunked body's once per chunk, the last (empty) one too.
    // Owners that take the body while it grows override it; the result is
    // not used.
    virtual int32_t OnHttpData(HttpDownloader* downloader) { return 0; }
    // The download ended, whether or not it succeeded. The owner may stop and
    // drop the download from here.
    virtual void OnHttpComplete(HttpDownloader* downloader) = 0;

protected:
    ~HttpDownloaderListener() = default;
};

}  // namespace core::supernode
