#include "tests/app/ConfigServer.h"

#include <mutex>

#include "platform/net/ServiceHosts.h"

namespace apptest {

namespace {
std::mutex bodyMutex;
}

ConfigServer::ConfigServer(std::string body) : body_(std::make_shared<std::string>(std::move(body))) {
    auto shared = body_;
    server_ = std::make_unique<nettest::LoopbackHttpServer>([shared](const nettest::LoopbackHttpServer::Request&) {
        std::lock_guard lock(bodyMutex);
        return nettest::LoopbackHttpServer::Reply{200, "application/json", *shared};
    });
    net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server_->port()));
}

ConfigServer::~ConfigServer() {
    server_.reset();
    net::ServiceHosts::shared().reload();
}

void ConfigServer::setBody(std::string body) {
    std::lock_guard lock(bodyMutex);
    *body_ = std::move(body);
}

std::string ConfigServer::configuration(const std::string& version, const std::string& release) {
    std::string inner = R"("korvanta_ipad_version":")" + version + "\"";
    if (!release.empty()) inner += R"(,"korvanta_ipad_release":)" + release;
    return R"({"code":200,"data":{"data":{)" + inner + R"(}},"timestamp":1})";
}

}  // namespace apptest
