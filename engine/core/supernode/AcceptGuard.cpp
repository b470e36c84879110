#include "engine/core/supernode/AcceptGuard.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/common/LogScope.h"

namespace core::supernode {

using namespace core::common::log_names;

namespace {

constexpr common::LogScope kAcceptGuardLog{"core::supernode::AcceptGuard"};

}  // namespace

AcceptGuard::AcceptGuard(std::string name, size_t maxConnections)
    : name(std::move(name)), maxConnections(maxConnections) {}

int AcceptGuard::OnAcceptFailed(int errorCode, const std::string& errorText) {
    ++failedAccepts_;
    const bool outOfHandles = IsOutOfHandles(errorCode);
    if (failureRun_++ == 0) {
        kAcceptGuardLog(kLogWarning, "[%s]Accepted new connection failed (%d:%s), %s", name.c_str(), errorCode,
                        errorText.c_str(),
                        outOfHandles ? "waiting for a file handle to free" : "accepting again after a pause");
    }
    if (!outOfHandles) return kErrorPauseMilliseconds;
    // Handles come back as connections close; a client waits in the
    // backlog meanwhile, so a longer wait costs it little and spares the
    // engine thread.
    const int wait = nextHandleWait_;
    nextHandleWait_ = std::min(nextHandleWait_ * 2, kLongestHandleWaitMilliseconds);
    return wait;
}

void AcceptGuard::OnAccepted() {
    nextHandleWait_ = kFirstHandleWaitMilliseconds;
    if (failureRun_ == 0) return;
    kAcceptGuardLog(kLogInfo, "[%s]Accepting again after %llu failed accept(s)", name.c_str(),
                    static_cast<unsigned long long>(failureRun_));
    failureRun_ = 0;
}

bool AcceptGuard::Admit(size_t open, const std::string& peer) {
    if (open < maxConnections) {
        if (refusalRun_ > 0) {
            kAcceptGuardLog(kLogInfo, "[%s]Taking clients again after refusing %llu at the limit of %zu connection(s)",
                            name.c_str(), static_cast<unsigned long long>(refusalRun_), maxConnections);
            refusalRun_ = 0;
        }
        return true;
    }
    ++refusedClients_;
    if (refusalRun_++ == 0) {
        kAcceptGuardLog(kLogWarning, "[%s]Refused connection(%s): %zu connection(s) open, the most this listener keeps",
                        name.c_str(), peer.c_str(), open);
    }
    return false;
}

bool AcceptGuard::IsOutOfHandles(int errorCode) {
    return errorCode == EMFILE || errorCode == ENFILE || errorCode == ENOBUFS || errorCode == ENOMEM;
}

bool AcceptGuard::IsListenerBroken(int errorCode) {
    return errorCode == EBADF || errorCode == ENOTSOCK || errorCode == EINVAL;
}

size_t AcceptGuard::ShareOfFileLimit(size_t percent) {
    rlimit limit{};
    size_t files = 1024;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        files = static_cast<size_t>(limit.rlim_cur);
    }
    return std::max<size_t>(8, files * percent / 100);
}

}  // namespace core::supernode
