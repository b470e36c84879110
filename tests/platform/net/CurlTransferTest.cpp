#include <gtest/gtest.h>

#include <cerrno>

#include "platform/net/CurlTransfer.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Reachability.h"
#include "tests/support/FreePort.h"

using namespace net;

// Pages choose between "load failed" and "no network" by these codes, so a
// host that is down must never read as a device that is offline.
TEST(CurlTransfer, ConnectionFailuresSayWhetherTheHostOrTheDeviceIsAtFault) {
    struct Case {
        CURLcode code;
        long osErrno;
        bool deviceOffline;
        long expected;
    };
    const Case cases[] = {
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, false, URLError::CannotConnectToHost},
        {CURLE_COULDNT_CONNECT, EHOSTUNREACH, false, URLError::CannotConnectToHost},
        {CURLE_COULDNT_CONNECT, 0, false, URLError::CannotConnectToHost},
        {CURLE_COULDNT_CONNECT, ENETUNREACH, false, URLError::NotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ENETDOWN, false, URLError::NotConnectedToInternet},
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, true, URLError::NotConnectedToInternet},
        {CURLE_COULDNT_RESOLVE_HOST, 0, false, URLError::CannotFindHost},
        {CURLE_COULDNT_RESOLVE_HOST, 0, true, URLError::NotConnectedToInternet},
        {CURLE_OPERATION_TIMEDOUT, 0, false, URLError::TimedOut},
        {CURLE_OPERATION_TIMEDOUT, 0, true, URLError::TimedOut},
        {CURLE_RECV_ERROR, ECONNRESET, false, URLError::NetworkConnectionLost},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurlTransfer::urlErrorCode(c.code, c.osErrno, c.deviceOffline), c.expected)
            << curl_easy_strerror(c.code) << ", errno " << c.osErrno << ", offline " << c.deviceOffline;
    }
}

// This machine can always be reached, so a refused loopback port is the
// host's fault even while the device has no network.
TEST(CurlTransfer, RefusedLoopbackPortIsCannotConnectEvenWhileOffline) {
    Reachability::setSimulatedStatus(NetworkStatus::NotReachable);
    HttpResult refused =
        HttpSession::syncGET("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()) + "/", 2);
    Reachability::setSimulatedStatus(std::nullopt);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->domain, kURLErrorDomain);
    EXPECT_EQ(refused.error->code, URLError::CannotConnectToHost);
}
