#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/common/FileVersion.h"
#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/logic/download/HttpClient.h"

namespace core::common {
class SteadyTimer;
}

namespace json {
class Value;
}
namespace core::common {
class File;
}
namespace core::supernode {
class HttpDownloader;
}

namespace logic::download {

class HttpManager;

// One offline download: fetches a media file over HTTP into "<target>.tmp",
// resumes with a byte range after any interruption and moves the file to its
// target once the last byte is written. A task URL carrying
// "vrsVideoInfoId" and "stream" names a service that answers a signed meta
// request with the real play URL; the task then fetches that URL in 2 MiB
// ranges and asks for a new one once it is older than 300 s. A transfer
// that stalls is restarted after a growing pause and fails after
// kMaxStalls stalls without progress between them; an answer refused for
// what it is (its framing, a bound, a body that does not inflate) fails
// the task at once. A resume asks the rest of the file's version
// ("If-Range" where the server named one that can guard it) and appends
// only an answer of that version that continues the file exactly; anything
// else starts the file again from byte 0, once per start. A file that came
// compressed (inflated as it arrives) is always fetched again from byte 0,
// as a range counts the compressed bytes; it makes progress only past the
// most bytes an earlier attempt reached. The file moves to its target only
// once every byte reached it.
// Engine thread only; held by a shared pointer.
class HttpItem : public core::supernode::HttpDownloaderListener,
                 public HttpClientListener,
                 public std::enable_shared_from_this<HttpItem> {
public:
    enum State : int32_t {
        kInit = 0,
        kStarted = 1,
        kFinished = 2,
        kPending = 3,
        kFailed = 4,
        kPaused = 5,
        kRemoved = 6,
        kConverting = 7,
    };
    // errorCode values.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kWriteFailed = 1;
    static constexpr int32_t kMoveFailed = 3;
    static constexpr int32_t kNoDataUrl = 4;
    static constexpr int32_t kServerFailed = 5;
    static constexpr int32_t kMetaFailed = 13;
    static constexpr int32_t kDataFailed = 13;
    static constexpr int32_t kTempFileLost = 14;
    static constexpr int32_t kOpenFailed = 17;
    static constexpr int32_t kNotSupported = 18;
    static constexpr int32_t kResumeFailed = 19;

    static constexpr int64_t kChunkSize = 2097152;          // bytes per ranged request in meta mode
    static constexpr int64_t kPlayUrlLifetime = 300000000;  // microseconds
    static constexpr int kMaxMetaTries = 6;
    static constexpr int kMaxStalls = 6;
    static constexpr int kMaxFailedChecks = 3;

    // Time limits, microseconds; tests shorten them.
    struct Timing {
        int64_t requestTimeout = 10000000;  // meta time-out and watchdog period
        int64_t dataTimeout = 30000000;     // no data for this long is a stall
        int64_t firstRetryDelay = 5000000;  // pause before the first restart; doubles
        int64_t maxRetryDelay = 600000000;
    };

    explicit HttpItem(HttpManager& manager);
    virtual ~HttpItem();
    HttpItem(const HttpItem&) = delete;
    HttpItem& operator=(const HttpItem&) = delete;

    // What a new task names: the manager's add call fills it.
    struct Description {
        std::string id;
        std::string url;
        std::string protocol;
        std::string name;
        std::string appTag;
        int64_t size = -1;
        std::string fileName;
        std::string fileExt;
        std::string filePath;
        // What an earlier task of the same file knew of the bytes it left
        // in the temporary file: a re-added task continues them.
        bool coded = false;
        core::common::FileVersion version;
    };

    static const char* StateName(int32_t state);

    // A new pending task created now, downloading to filePath + ".tmp".
    void Describe(const Description& description, int64_t now);
    void SetState(int32_t newState) { record_.state = newState; }
    void SetPriority(int32_t rank) { record_.priority = rank; }  // 1 is the first
    void SetTiming(const Timing& limits) { transfer_.timing = limits; }

    void FromJson(const json::Value& record);
    // The record of the state file; extended adds the list's extra keys.
    void ToJson(json::Value& target, bool extended) const;

    bool Start();
    // Stops every transfer and timer; the state stays.
    void Close();
    void Pause();
    void Requeue();
    void DeleteFiles();
    void CheckFailed();

    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;
    void OnHttpComplete(HttpClient* client) override;
    // The metadata request's body is read whole when it completes.
    using core::supernode::HttpDownloaderListener::OnHttpData;
    int32_t OnHttpData(HttpClient* client) override;

    // The task's record, persisted in the state file; only the item's own
    // calls change it.
    struct Record {
        int32_t state = kInit;
        int32_t priority = 0;
        int32_t errorCode = 0;
        int32_t removeState = 5;
        double progress = 0;       // percent
        int64_t size = -1;         // bytes; -1 until known
        int64_t finishedSize = 0;  // bytes in the temporary file
        int64_t downloadRate = 0;  // bytes per second
        int64_t downloadRateLastest = 0;
        int64_t createTime = 0;  // engine microseconds, stored in seconds
        int64_t updateTime = 0;
        int64_t finishedTime = 0;
        int64_t transferCompletedTime = 0;
        std::string id;
        std::string url;
        std::string appTag;
        std::string name;
        std::string protocol;  // "http" or "ftp"
        std::string tempPath;
        std::string filePath;
        std::string fileName;
        std::string fileExt;
        std::string errorDetails;
        // The bytes in the temporary file were inflated from a compressed
        // answer: no range can continue them.
        bool coded = false;
        // The version of the file the temporary bytes belong to, as the
        // server named it.
        core::common::FileVersion version;
    };
    const Record& GetRecord() const { return record_; }
    int32_t GetState() const { return record_.state; }

private:
    using Timer = core::common::SteadyTimer;

    // State of the running transfer, not persisted.
    struct Transfer {
        bool rangeEnabled = true;
        bool metaMode = false;
        int metaTries = 0;
        int stalls = 0;            // watchdog restarts since the transfer last made progress
        int64_t furthestSize = 0;  // the most bytes the file held since Start
        int restarts = 0;          // starts from byte 0 since Start: answers that did not continue the file
        int chunkCount = 0;
        int failedChecks = 0;
        int64_t playUrlTime = 0;
        int64_t lastDataTime = 0;
        int64_t requestBytes = 0;   // bytes written by the current request
        int64_t bodyBytesSeen = 0;  // body bytes of the current request at the last watchdog turn
        bool firstDataSeen = false;
        std::string dataUrl;
        std::string rangeHeader;
        Timing timing;
    };

    void RequestPlayUrl();
    void StartMetaRequest(const std::string& videoInfoId, const std::string& stream, const std::string& taskUrl);
    void OnMetaReply(core::supernode::HttpDownloader& downloader);
    std::string ParsePlayUrl(const std::string& body) const;
    void StartData();
    void OnDataComplete(HttpClient& client);
    bool TakeAnswer(const HttpClient& client);
    void RefuseCompressedRange();
    void ResetPosition();
    void LearnAnswer(const HttpClient& client);
    void LearnSize(const HttpClient& client);
    void StartAgainFromZero(const char* reason);
    bool WriteBody(HttpClient& client);
    bool CloseFile();
    void FailWrite();
    void ArmTimer(int64_t micros);
    void OnTimer();
    void OnStall();
    void Finish(int32_t code, const std::string& text);
    void StopMeta(const char* reason);
    void StopData(const char* reason);
    void DropUnfinishedContent(const HttpClient& client);
    void UpdateProgress();

    HttpManager& manager_;
    Record record_;
    Transfer transfer_;
    std::unique_ptr<Timer> timer_;
    std::unique_ptr<core::common::File> file_;
    std::shared_ptr<core::supernode::HttpDownloader> meta_;
    std::shared_ptr<HttpClient> data_;
    bool restartPending_ = false;  // the timer waits to restart a stalled transfer
};

}  // namespace logic::download
