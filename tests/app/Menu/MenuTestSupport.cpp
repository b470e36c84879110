#include "tests/app/Menu/MenuTestSupport.h"

#include "platform/net/ServiceHosts.h"
#include "tests/support/TestSupport.h"

namespace menutest {

using nettest::LoopbackHttpServer;

ScriptedHost::ScriptedHost() {
    replies_ = {failure()};
    server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request&) {
        size_t index = served_++;
        return index < replies_.size() ? replies_[index] : replies_.back();
    });
    net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server_->port()));
}

ScriptedHost::~ScriptedHost() {
    server_.reset();
    net::ServiceHosts::shared().reload();
}

void ScriptedHost::answer(std::vector<LoopbackHttpServer::Reply> replies) {
    replies_ = std::move(replies);
    served_ = 0;
}

LoopbackHttpServer::Reply ScriptedHost::items(const std::string& itemsJson) {
    return {200, "application/json", R"({"code":200,"data":{"items":)" + itemsJson + R"(},"timestamp":1})"};
}

LoopbackHttpServer::Reply ScriptedHost::failure() { return {503, "text/plain", "unavailable"}; }

bool waitForCalls(const Recorder& recorder, int calls) {
    return testsupport::runMainUntil([&] { return recorder.calls() >= calls; });
}

}  // namespace menutest
