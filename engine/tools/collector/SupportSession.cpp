#include "engine/tools/collector/SupportSession.h"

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

}  // namespace tools::collector
