#include "platform/net/HttpTransferWorker.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadName.h"
#include "platform/net/CurlTransfer.h"

namespace net {

struct HttpTransferWorker::Impl {
    struct Transfer {
        HttpTaskPtr task;
        std::unique_ptr<CurlTransfer> curl;
        Finished finished;
        std::function<void()> cancelled;
    };
    struct Command {
        uint64_t id = 0;
        std::unique_ptr<Transfer> start;  // null for a cancel
    };

    CURLM* multi = nullptr;
    std::mutex mutex;
    std::deque<Command> commands;
    bool stopping = false;
    std::map<uint64_t, std::unique_ptr<Transfer>> active;
    std::thread thread;

    void push(Command command) {
        {
            std::lock_guard lock(mutex);
            commands.push_back(std::move(command));
        }
        curl_multi_wakeup(multi);
    }

    // Returns false once the worker is asked to stop.
    bool takeCommands() {
        std::deque<Command> pending;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            pending.swap(commands);
        }
        for (auto& command : pending) {
            if (command.start) {
                begin(command.id, std::move(command.start));
            } else {
                cancel(command.id);
            }
        }
        return true;
    }

    void begin(uint64_t id, std::unique_ptr<Transfer> transfer) {
        if (transfer->task->isCancelled()) {
            transfer->cancelled();
            return;
        }
        curl_multi_add_handle(multi, transfer->curl->handle());
        active.emplace(id, std::move(transfer));
    }

    void cancel(uint64_t id) {
        auto it = active.find(id);
        if (it == active.end()) return;  // already finished: its delivery checks the flag
        curl_multi_remove_handle(multi, it->second->curl->handle());
        auto transfer = std::move(it->second);
        active.erase(it);
        transfer->cancelled();
    }

    void collectFinished() {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURLcode code = message->data.result;
            CURL* easy = message->easy_handle;
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& entry) { return entry.second->curl->handle() == easy; });
            curl_multi_remove_handle(multi, easy);
            if (it == active.end()) continue;
            auto transfer = std::move(it->second);
            active.erase(it);
            transfer->finished(transfer->curl->takeResponse(), transfer->curl->errorFor(code));
        }
    }

    void run() {
        while (takeCommands()) {
            int running = 0;
            curl_multi_perform(multi, &running);
            collectFinished();
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        for (auto& [id, transfer] : active) curl_multi_remove_handle(multi, transfer->curl->handle());
        active.clear();
    }
};

HttpTransferWorker& HttpTransferWorker::shared() {
    // The main loop is made first so that it outlives the worker at exit:
    // a finishing transfer may still post to it while the worker stops.
    foundation::RunLoop::main();
    static HttpTransferWorker worker;
    return worker;
}

HttpTransferWorker::HttpTransferWorker() : impl_(std::make_unique<Impl>()) {
    CurlTransfer::initializeGlobally();
    impl_->multi = curl_multi_init();
    impl_->thread = std::thread([this] {
        foundation::nameCurrentThread("curl-transfer");
        impl_->run();
    });
}

HttpTransferWorker::~HttpTransferWorker() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    curl_multi_wakeup(impl_->multi);
    impl_->thread.join();
    curl_multi_cleanup(impl_->multi);
}

void HttpTransferWorker::start(const HttpTaskPtr& task, Finished finished, std::function<void()> cancelled) {
    auto transfer = std::make_unique<Impl::Transfer>();
    transfer->task = task;
    transfer->curl = std::make_unique<CurlTransfer>(task->currentRequest());
    transfer->finished = std::move(finished);
    transfer->cancelled = std::move(cancelled);
    uint64_t id = task->taskIdentifier();
    Impl* impl = impl_.get();
    task->setCanceller([impl, id] { impl->push(Impl::Command{id, nullptr}); });
    impl_->push(Impl::Command{id, std::move(transfer)});
}

}  // namespace net
