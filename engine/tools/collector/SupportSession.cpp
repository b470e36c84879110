#include "engine/tools/collector/SupportSession.h"

#include "engine/core/json/Value.h"

namespace tools::collector {

SupportSession::SupportSession(boost::asio::io_context& ioService,
                               core::supernode::Enviroment& environment, SupportCallback& callback)
    : ioService_(ioService), environment_(environment), callback_(callback) {}

SupportSession::~SupportSession() { stop(true); }

bool SupportSession::stop(bool withReport) {
    const bool wasOpen = open_;
    open_ = false;
    return wasOpen;
}

void SupportSession::getState(json::Value& target) const {
    target = json::Value(json::objectValue);
    target["errorCode"] = 0;
    target["serviceNumber"] = "";
    for (const char* key : {"sessionActiveTime", "sessionServerTime", "sessionExpireTime", "reportInterval"}) {
        target[key] = json::Value(static_cast<json::Int64>(0));
    }
}

}  // namespace tools::collector
