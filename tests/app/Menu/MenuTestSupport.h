#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/RequestRecorder.h"
#include "tests/support/LoopbackHttpServer.h"

namespace menutest {

using Recorder = apptest::RequestRecorder;

// A loopback static-data host that answers each request with the next
// scripted reply (the last one repeats), pointed to by the service hosts.
class ScriptedHost {
public:
    ScriptedHost();
    ~ScriptedHost();
    void answer(std::vector<nettest::LoopbackHttpServer::Reply> replies);
    // A valid envelope around {"items": items}.
    static nettest::LoopbackHttpServer::Reply items(const std::string& itemsJson);
    static nettest::LoopbackHttpServer::Reply failure();
    std::vector<nettest::LoopbackHttpServer::Request> requests() const { return server_->requests(); }

private:
    std::vector<nettest::LoopbackHttpServer::Reply> replies_;
    std::atomic<size_t> served_{0};
    std::unique_ptr<nettest::LoopbackHttpServer> server_;
};

// Runs the main loop until the recorder has heard calls outcomes.
bool waitForCalls(const Recorder& recorder, int calls);

}  // namespace menutest
