#pragma once
#include <atomic>

#include "platform/foundation/Date.h"

// Process-wide network state, written by the application delegate.
class WNGlobleVariate {
public:
    static WNGlobleVariate& sharedInstance();

    // 0 not reachable, 1 Wi-Fi, 2 mobile data.
    long networkStatus() const { return networkStatus_; }
    // Also sets isNetworkValid.
    void setNetworkStatus(long status);
    long previousNetStatus() const { return previousNetStatus_; }
    void setPreviousNetStatus(long status) { previousNetStatus_ = status; }
    bool isNetworkValid() const { return isNetworkValid_; }
    // When the last short tip was shown, seconds since 1970.
    double tipsShowTimeInterval() const { return tipsShowTimeInterval_; }
    void setTipsShowTimeInterval(double seconds) { tipsShowTimeInterval_ = seconds; }

    foundation::Date locationRefreshDate;
    double locationRefreshTime = 0;
    double contentRefreshTime = 0;

    void resetForTesting();

private:
    WNGlobleVariate() = default;
    std::atomic<long> networkStatus_{0};
    std::atomic<long> previousNetStatus_{0};
    std::atomic<bool> isNetworkValid_{false};
    std::atomic<double> tipsShowTimeInterval_{0};
};
