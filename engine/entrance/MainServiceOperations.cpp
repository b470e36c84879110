/*
 * Turns calls from application threads into handlers on the main service's I/O service, so that
 * the server and the environment are touched on the engine thread. Requests that need no answer
 * are posted and forgotten. Requests that need one share a heap context with their handler: the
 * handler fills it and sets done last, while the caller polls that flag through WaitDone. Segment
 * data then goes on to optional MP4 conversion and a file write, both on the calling thread, with
 * the outcome gathered in a SegmentDataResult.
 */
#include "engine/entrance/MainServiceOperations.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/entrance/ChannelSegmentRequest.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/MainService.h"
#include "engine/tools/mp4tool/SegmentRemuxer.h"
#include "platform/foundation/Post.h"

namespace core::entrance {

namespace {

using namespace core::common::log_names;
using supernode::Enviroment;
using SteadyClock = std::chrono::steady_clock;

constexpr LogScope kMainServiceOperationsLog{"core::entrance::MainService"};

int64_t MillisecondsSince(SteadyClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

// Shared by the waiting caller and the engine-thread handler: the caller may
// give up and drop its share while the handler still writes here.
struct DispatchEventContext {
    // Stored with release and loaded with acquire, so whatever the handler wrote before it is
    // visible to a caller that sees true.
    std::atomic<bool> done{false};
};

// result is meaningful once done is true; until then it holds its initial 0, which must not be
// taken for the server's answer.
struct ActivateContext {
    std::atomic<int32_t> result{0};
    std::atomic<bool> done{false};
};

// The caller fills in the url and time before dispatching; from then on request belongs to the
// handler until done is set.
struct ChannelDataContext {
    ChannelSegmentRequest request;
    std::atomic<bool> done{false};  // set last; request is read only after it
};

}  // namespace

// Polls done in 10 ms steps.
MainServiceOperations::WaitEnd MainServiceOperations::WaitDone(const std::atomic<bool>& done, int polls) const {
    // With 100 polls of 10 ms the limit is about 1 s; sleeps may overrun, so callers log measured
    // time, not polls times 10.
    for (int i = 0; i < polls && !done.load(std::memory_order_acquire); ++i) {
        // Tested before the sleep, so a wait begun while the engine is already stopping returns
        // without delay.
        if (stopping_.load(std::memory_order_acquire)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
    // Looked at once more, and ahead of the stop flag: an answer that came during the last sleep,
    // or together with a stop, still counts as an answer.
    if (done.load(std::memory_order_acquire)) return WaitEnd::kDone;
    return stopping_.load(std::memory_order_acquire) ? WaitEnd::kStopped : WaitEnd::kTimedOut;
}

// A wait that a stop ended did not time out: its line says so.
void MainServiceOperations::LogStopped(const char* what, long ms) {
    kMainServiceOperationsLog(kLogInfo, "Waiting for %s ended by the engine stopping, %ld ms", what, ms);
}

// The lambda holds its own share of the server, which keeps it alive until the queued handler has
// run. Without a service or server the change is dropped.
void MainServiceOperations::SetNetworkType(int32_t type) {
    auto ioService = service_.GetIoService();
    auto server = service_.GetServer();
    if (!ioService || !server) return;
    foundation::post(*ioService, [server, type] { server->OnNetworkTypeChanged(type); });
}

// Without a service or server there is nothing to seek and the result is true, so false always
// means that a wait ended unanswered.
bool MainServiceOperations::SetChannelSeekPosition(const std::string& playUrl, double seconds) {
    auto ioService = service_.GetIoService();
    auto server = service_.GetServer();
    if (!ioService || !server) return true;
    auto context = std::make_shared<DispatchEventContext>();
    // playUrl is captured by value because the caller may stop waiting and return before the
    // handler reads it.
    foundation::dispatch(*ioService, [server, context, playUrl, seconds] {
        server->SeekChannel(playUrl, seconds);
        context->done.store(true, std::memory_order_release);
    });
    auto start = SteadyClock::now();
    const WaitEnd end = WaitDone(context->done, kSeekPolls);
    if (end == WaitEnd::kDone) return true;
    const long waited = static_cast<long>(MillisecondsSince(start));
    if (end == WaitEnd::kStopped) {
        LogStopped("set channel seek position dispatch result", waited);
    } else {
        kMainServiceOperationsLog(kLogInfo,
                                  "Waiting for set channel seek position dispatch "
                                  "result timeout, %ld ms",
                                  waited);
    }
    // Giving up does not withdraw the handler; if the engine thread gets to it later, the seek
    // still takes place.
    return false;
}

// Needs no server, just the I/O service and the environment. The environment is captured as a
// plain pointer, so it must outlive the queued handler.
void MainServiceOperations::SetSystemProxy(const std::string& proxyUrl) {
    auto ioService = service_.GetIoService();
    Enviroment* environment = Enviroment::Instance();
    if (!ioService || environment == nullptr) return;
    foundation::post(*ioService, [environment, proxyUrl] { environment->SetGlobalProxyUrl(proxyUrl); });
}

void MainServiceOperations::UpdateCacheUrl(const std::string& key, const std::string& data) {
    auto ioService = service_.GetIoService();
    Enviroment* environment = Enviroment::Instance();
    if (!ioService || environment == nullptr) return;
    foundation::post(*ioService, [environment, key, data] { environment->SetKeyData(key, data); });
}

// Waits for the engine thread to fill the request, then converts and writes on the caller's
// thread, so slow disk work does not hold up the engine. A return of 0 says nothing about success;
// callers must look at result.code.
int32_t MainServiceOperations::GetChannelSegmentData(const std::string& playUrl, const std::string& path,
                                                     bool convertToMp4, double requiredSeconds,
                                                     SegmentDataResult& result) {
    auto ioService = service_.GetIoService();
    auto server = service_.GetServer();
    if (!ioService || !server) {
        result.code = kCodeNoServer;
        return -2;
    }
    kMainServiceOperationsLog(kLogInfo,
                              "Begin to get segment data, time(%0.3lf), url(%s), "
                              "path(%s)",
                              requiredSeconds, playUrl.c_str(), path.c_str());
    auto start = SteadyClock::now();
    auto context = std::make_shared<ChannelDataContext>();
    context->request.url = playUrl;
    // Seconds become whole milliseconds by truncation: 12.3456 gives 12345.
    context->request.mediaTime = static_cast<int64_t>(requiredSeconds * 1000);
    foundation::dispatch(*ioService, [server, context] {
        server->ReadChannelSegment(context->request);
        context->done.store(true, std::memory_order_release);
    });

    std::string data;
    const WaitEnd end = WaitDone(context->done, kSegmentPolls);
    // The handler may still be writing into the request here, so nothing is read from it. A stop
    // is reported with the same code and text as a timeout; just the log tells them apart.
    if (end != WaitEnd::kDone) {
        if (end == WaitEnd::kStopped) {
            LogStopped("segment data dispatch result", static_cast<long>(MillisecondsSince(start)));
        }
        result.code = kCodeTimeout;
        result.details = "Call timeout";
        result.offsetTime = 0;
        result.duration = 0;
    } else {
        const ChannelSegmentRequest& request = context->request;
        result.code = request.code;
        result.details = request.message;
        result.offsetTime = request.startTime / 1000.0;
        result.duration = request.duration / 1000.0;
        data = request.data;
        // With another code the caller's width and height stay as they were and no file is opened.
        if (result.code == ChannelSegmentRequest::kOk) {
            int32_t channelWidth = static_cast<int32_t>(request.width);
            int32_t channelHeight = static_cast<int32_t>(request.height);
            if (convertToMp4) {
                // Width and height are settled separately, the caller's value first, then the
                // channel's, then the default. A caller's 640x0 with a 1280x720 channel gives
                // 640x720; zeros on both sides give 480x272.
                if (result.width == 0) result.width = channelWidth ? channelWidth : kDefaultWidth;
                if (result.height == 0) result.height = channelHeight ? channelHeight : kDefaultHeight;
                ConvertToMp4(data, request.duration, result);
            } else {
                // No default applies without conversion, so 0 here tells the caller that the
                // channel's size is unknown.
                if (result.width == 0) result.width = channelWidth;
                if (result.height == 0) result.height = channelHeight;
            }
            // Asked again because ConvertToMp4 may have replaced the code; a failed conversion
            // must not touch the file at path.
            if (result.code == ChannelSegmentRequest::kOk) WriteFile(path, data, result);
        }
    }
    // Counts the bytes held in data, the MP4 bytes after a conversion, and not what reached the
    // disk if the write failed.
    result.size = result.code == kCodeTimeout ? 0 : static_cast<int64_t>(data.size());
    kMainServiceOperationsLog(kLogInfo,
                              "End get segment data, code(%d), details(%s), "
                              "size(%d), used(%d ms)",
                              result.code, result.details.c_str(), static_cast<int>(result.size),
                              static_cast<int>(MillisecondsSince(start)));
    return 0;
}

// Replaces data in place on success and leaves result.code alone; on failure it sets the code and
// names the step. result.width and height must be settled before the call, as they go into the
// hint.
void MainServiceOperations::ConvertToMp4(std::string& data, int64_t durationMs, SegmentDataResult& result) {
    tools::mp4tool::MediaInfo hint;
    hint.width = result.width;
    hint.height = result.height;
    hint.duration = static_cast<double>(durationMs);
    tools::mp4tool::RemuxResult remuxed = tools::mp4tool::SegmentRemuxer::remux(data, hint);
    if (remuxed.ok()) {
        data = std::move(remuxed.mp4);
        return;
    }
    result.code = kCodeConvert;
    result.details = remuxed.failedStep == tools::mp4tool::RemuxResult::Step::kParse ? "Process file segment failed"
                                                                                     : "Trun segment failed";
}

void MainServiceOperations::WriteFile(const std::string& path, const std::string& data, SegmentDataResult& result) {
    char details[512];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // Saved at once, since later library calls may change errno.
        int error = errno;
        std::snprintf(details, sizeof details, "Open file failed, %d:%s", error, std::strerror(error));
        result.code = kCodeFile;
        result.details = details;
        return;
    }
    size_t written = 0;
    // 25000 bytes go out as 10240, 10240 and 4520. Empty data skips the loop and leaves an empty
    // file.
    while (written < data.size()) {
        size_t chunk = std::min(kWriteChunk, data.size() - written);
        size_t wrote = std::fwrite(data.data() + written, 1, chunk, file);
        written += wrote;
        if (wrote < chunk) break;
    }
    // Taken before fclose, which may overwrite the errno of a short write.
    int error = errno;
    // A close error counts when every byte had been accepted; after a short write the earlier
    // error is the one to report. Setting written to 0 sends this case into the failure branch
    // below.
    if (std::fclose(file) != 0 && written == data.size()) {
        error = errno;
        written = 0;  // buffered bytes were lost on close
    }
    if (written < data.size()) {
        std::snprintf(details, sizeof details, "Write file failed(size:%d/%d), %d:%s", static_cast<int>(written),
                      static_cast<int>(data.size()), error, std::strerror(error));
        result.code = kCodeFile;
        result.details = details;
    }
}

// Answers with the server's own result whether the check ran directly or on the engine thread.
int32_t MainServiceOperations::Activate() {
    auto ioService = service_.GetIoService();
    auto server = service_.GetServer();
    if (!server) return -2;
    // Without an engine thread (a failed start) nothing else touches it.
    if (!ioService || !service_.IsRunning()) return server->Activate();
    // The listener is the engine thread's: its check and restart run there.
    auto context = std::make_shared<ActivateContext>();
    foundation::dispatch(*ioService, [server, context] {
        // Must come before done is set, because the caller reads result as soon as it sees the
        // flag.
        context->result.store(server->Activate());
        context->done.store(true, std::memory_order_release);
    });
    const auto start = SteadyClock::now();
    const WaitEnd end = WaitDone(context->done, kActivatePolls);
    if (end == WaitEnd::kDone) return context->result.load();
    if (end == WaitEnd::kStopped) {
        LogStopped("activate dispatch result", static_cast<long>(MillisecondsSince(start)));
    } else {
        kMainServiceOperationsLog(kLogInfo, "Waiting for activate dispatch result timeout");
    }
    // The check still runs when the engine thread gets to it and restarts the
    // listener then if it must.
    return 1;
}

}  // namespace core::entrance
