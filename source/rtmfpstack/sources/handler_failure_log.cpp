#include <glog/logging.h>

#include "rtmfp_handlers_core.h"

namespace rtmfplib::handler_t {

namespace {

const char* reason_of(const std::exception* failure) { return failure ? failure->what() : "unknown exception"; }

}  // namespace

void log_contained_failure(const handler_failure& failure) {
    LOG(INFO) << "Catch handler error, reason: " << failure.what();
}

void log_unexpected_failure(const std::exception* failure) {
    LOG(ERROR) << "Catch unexpected error, reason: " << reason_of(failure);
}

void log_failure_in_exception_handler(const std::exception* failure) {
    LOG(ERROR) << "Catch handler error in exception handler! reason: " << reason_of(failure);
}

}  // namespace rtmfplib::handler_t
