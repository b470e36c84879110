// A server's answer is outside input: any bytes served as the whole answer
// must end the engine's download (head, sized, chunked or until-close body,
// inflating) with the listener told once and a body within the bound, read
// by its chunks whatever length it names beside them. The
// first byte picks who reads the body: even, the downloader itself; odd, an
// owner that takes it as it comes and ends it after the number of body
// bytes the second byte says, taking it as whole or refusing it by the
// first byte's second bit.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/HttpDownloaderListener.h"
#include "platform/foundation/Asio.h"
#include "tests/fuzz/engine/LoopbackOnlyNetwork.h"
#include "tests/fuzz/support/LoopbackAnswer.h"

namespace {

using core::supernode::HttpDownloader;

struct Owner : core::supernode::HttpDownloaderListener {
    int32_t OnHttpData(HttpDownloader* downloader) override {
        if (!reads) return 0;
        taken += downloader->GetResponse().responseBody.size();
        downloader->DiscardBody();
        if (taken >= endAfter) downloader->EndBody(takeAsWhole);
        return 0;
    }
    void OnHttpComplete(HttpDownloader*) override { ++completions; }

    bool reads = false;
    size_t endAfter = 0;
    bool takeAsWhole = true;
    size_t taken = 0;
    int completions = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A redirect in an input could name any host.
    fuzzsupport::EnterLoopbackOnlyNetwork();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (size < 2) return 0;
    if (Log::Create()) Log::Instance()->SetLogType(0);
    static boost::asio::io_context context;
    static fuzzsupport::LoopbackAnswer server(context);
    const std::string answer(reinterpret_cast<const char*>(data + 2), size - 2);
    server.serveOnce([&answer](const std::string&) { return answer; });

    Owner owner;
    const bool ownerReads = data[0] % 2 == 1;
    owner.reads = ownerReads;
    owner.endAfter = data[1];
    owner.takeAsWhole = (data[0] & 2) == 0;
    auto downloader = std::make_shared<HttpDownloader>(context, &owner);
    downloader->SetLogLabels("fuzz::answer");
    downloader->SetOwnerDecodes(ownerReads);
    downloader->Start("http://127.0.0.1:" + std::to_string(server.port()) + "/answer", false);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (owner.completions == 0 && std::chrono::steady_clock::now() < deadline) {
        context.restart();
        context.run_one_for(std::chrono::milliseconds(10));
    }
    // The server closes its end once the answer is out: every answer ends.
    if (owner.completions != 1) std::abort();
    const HttpDownloader::Response& response = downloader->GetResponse();
    if (static_cast<int64_t>(response.responseBody.size()) > HttpDownloader::kMaxBodySize) std::abort();
    if (response.succeeded && response.chunked && !response.bodyComplete) std::abort();
    // Chunked framing overrides any length the answer names.
    if (response.chunked && response.contentLength >= 0) std::abort();
    // A transfer coding other than chunked (or identity, which codes
    // nothing) refuses the answer (a GET's), and any coding drops a length.
    const auto coding = response.responseHeaders.find("transfer-encoding");
    if (coding != response.responseHeaders.end() && response.succeeded && !response.chunked) {
        std::string listed = coding->second;
        for (size_t at = 0; (at = core::common::ToLower(listed).find("identity", at)) != std::string::npos;) {
            listed.replace(at, 8, "");
        }
        if (listed.find_first_not_of(" \t\n\v\f\r,") != std::string::npos) std::abort();
        if (coding->second.find_first_not_of(" \t\n\v\f\r,") != std::string::npos && response.contentLength >= 0)
            std::abort();
    }
    downloader.reset();
    server.endRound();
    context.poll();
    context.restart();
    return 0;
}
