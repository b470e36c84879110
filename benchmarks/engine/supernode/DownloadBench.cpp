// One answer fetched by the engine's downloader, its body taken and let go
// part by part as an offline download takes it; scripts/bench-download
// counts the instructions of DownloadOnce under callgrind beside curl's.
// Prints the body bytes taken; fails when the answer did not arrive whole.
// Usage: download_bench URL
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderListener.h"
#include "platform/foundation/Asio.h"

namespace {

using core::supernode::HttpDownloader;

class Taker : public core::supernode::HttpDownloaderListener {
public:
    int32_t OnHttpData(HttpDownloader* downloader) override {
        taken += downloader->GetResponse().responseBody.size();
        downloader->DiscardBody();
        return 0;
    }
    void OnHttpComplete(HttpDownloader*) override { completed = true; }

    size_t taken = 0;
    bool completed = false;
};

// Kept out of line: callgrind counts from its entry to its return.
__attribute__((noinline)) bool DownloadOnce(const std::string& url, Taker& taker) {
    boost::asio::io_context context;
    auto downloader = std::make_shared<HttpDownloader>(context, &taker);
    downloader->SetLogLabels("bench::download");
    downloader->Start(url, false);
    context.run();
    return taker.completed && downloader->GetResponse().succeeded;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_bench URL\n");
        return 2;
    }
    core::common::Log::Create();
    core::common::Log::Instance()->SetLogType(0);
    Taker taker;
    const bool whole = DownloadOnce(argv[1], taker);
    std::printf("%zu\n", taker.taken);
    return whole ? 0 : 1;
}
