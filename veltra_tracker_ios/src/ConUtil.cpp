#include "veltra_tracker_ios/src/ConUtil.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/log/Log.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Reachability.h"
#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/MsgProc.h"

namespace veltra {

ConUtil& ConUtil::sharedConUtil() {
    // Lives for the process: the send queues read it until the end.
    static ConUtil* const shared = new ConUtil();
    return *shared;
}

ConUtil::ConUtil() = default;

ConUtil::~ConUtil() {
    if (observing_) foundation::NotificationCenter::defaultCenter().removeObserver(observerToken_);
    if (iRchbly) iRchbly->stopNotifier();
}

std::optional<std::string> ConUtil::URLReq(const std::string& url, const std::string& param) {
    std::string text = url + "?" + param;
    net::HttpResult result = net::HttpSession::syncGET(text, 10.0);
    if (result.error) {
        WN_LOG_INFO("connect:%s err:%ld,%s", text.c_str(), result.error->code, result.error->description().c_str());
        return std::nullopt;
    }
    return result.response.body;
}

void ConUtil::setNotify() {
    if (!observing_) {
        observerToken_ = foundation::NotificationCenter::defaultCenter().addObserver(
            net::kReachabilityChangedNotification, nullptr, [this](const foundation::Notification& notification) {
                auto* monitor = static_cast<const net::Reachability*>(notification.object);
                if (monitor) updNetStatus(const_cast<net::Reachability&>(*monitor));
            });
        observing_ = true;
    }
    if (!iRchbly) {
        iRchbly = net::Reachability::reachabilityForInternetConnection();
        iRchbly->startNotifier();
    }
    updNetStatus(*iRchbly);
}

void ConUtil::updNetStatus(net::Reachability& monitor) {
    nwStatus_ = kNoNetwork;
    switch (monitor.currentReachabilityStatus()) {
        case net::NetworkStatus::NotReachable: WN_LOG_INFO("access not reachable"); return;
        case net::NetworkStatus::ReachableViaWiFi:
            nwStatus_ = kWifi;
            WN_LOG_INFO("wifi connected");
            break;
        case net::NetworkStatus::ReachableViaWWAN:
            nwStatus_ = kMobile;
            WN_LOG_INFO("wwan connected");
            break;
        default: WN_LOG_INFO("unknow network status"); return;
    }
    updConfInfo();
    MsgProc::sharedMsgProc().procMsg();
}

void ConUtil::updConfInfo() {
    foundation::DispatchQueue::global().async([] { Config::getInfo(); });
}

int32_t networkStatus() { return ConUtil::sharedConUtil().nwStatus(); }

}  // namespace veltra
