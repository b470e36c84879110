#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/RvnDownloadItem.h"
#include "engine/platform/RvnPortSource.h"

class RvnService;

// The application's view of the engine's offline downloads. The actions ask
// the local HTTP API synchronously on the caller's thread; a listener thread,
// once started, re-reads the download list every 2 seconds. The list may be
// read from any thread: it is always replaced whole under a lock.
class RvnDownloads {
public:
    // apptag goes with every request; other is kept but never sent.
    RvnDownloads(RvnPortSource port, std::string apptag, std::string other);
    RvnDownloads(const RvnService& service, std::string apptag, std::string other);
    // Stops the listener and waits for its current pass.
    ~RvnDownloads();
    RvnDownloads(const RvnDownloads&) = delete;
    RvnDownloads& operator=(const RvnDownloads&) = delete;

    // Starts the listener unless one was ever started on this object: a
    // stopped listener is not started again.
    void startListener();
    // The listener ends after its current pass; returns at once.
    void stopListener();

    // Adds the download of downloadUrl to filePath under the name fileDesc;
    // other is not sent. True when the local server answered at all.
    bool add(const std::string& downloadUrl, const std::string& filePath, const std::string& fileDesc,
             const std::string& other);
    // The "delete" action (a C++ keyword): drops the task.
    bool remove(const RvnDownloadItem& item);
    bool pause(const RvnDownloadItem& item);
    bool resume(const RvnDownloadItem& item);
    bool prefer(const RvnDownloadItem& item);
    bool up(const RvnDownloadItem& item);
    bool down(const RvnDownloadItem& item);

    // "http://127.0.0.1:<port>/download/<action>?apptag_=<apptag>&taskid=<task id>".
    std::string getHttpUrl(const std::string& action, const RvnDownloadItem& item) const;
    // GET of url; false only when no answer came (the status is not examined).
    bool httpGet(const std::string& url);

    // One pass of the listener: reads the list document and applies it.
    void readXml();
    // Applies a list document; text that is not a document changes nothing.
    void parseList(const std::string& xml);

    // Kept for the caller; never called.
    void setDelegateObject(void* object, std::string functionName);

    std::vector<RvnDownloadItem> items() const;
    void setItems(std::vector<RvnDownloadItem> items);

    // Seconds the listener waits between passes.
    static constexpr double kListenerPeriodSeconds = 2;
    // Another wait between passes; only before startListener.
    void setListenerPeriod(double seconds) { listenerPeriodSeconds_ = seconds; }

private:
    bool doAction(const std::string& action, const RvnDownloadItem& item);
    std::string origin() const;
    void listen();

    RvnPortSource port_;
    std::string apptag_;
    std::string other_;

    std::mutex parseMutex_;
    mutable std::mutex itemsMutex_;
    std::vector<RvnDownloadItem> items_;

    void* delegateObject_ = nullptr;
    std::string delegateFunctionName_;

    double listenerPeriodSeconds_ = kListenerPeriodSeconds;
    std::thread listener_;
    std::atomic<bool> listenerCancelled_{false};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
};
