#include "engine/platform/RvnDownloads.h"

#include <chrono>

#include "engine/platform/RvnDownloadListParser.h"
#include "engine/platform/RvnPlatformLog.h"
#include "engine/platform/RvnService.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/ThreadName.h"
#include "platform/net/HttpSession.h"
#include "platform/net/UrlCoding.h"

namespace {

// A query value the engine reads back byte for byte: it turns "%XX" and "+"
// back, so a Base64 "+" or a "&" in a path must travel escaped.
std::string queryValue(const std::string& text) { return net::UrlCoding::percentEscape(text); }

// No answer at all; an answer with an error status does not count.
bool transportFailed(const net::HttpResult& result) { return result.error && result.response.statusCode == 0; }

}  // namespace

RvnDownloads::RvnDownloads(RvnPortSource port, std::string apptag, std::string other)
    : port_(std::move(port)), apptag_(std::move(apptag)), other_(std::move(other)) {}

RvnDownloads::RvnDownloads(const RvnService&, std::string apptag, std::string other)
    : RvnDownloads(RvnService::portSource(), std::move(apptag), std::move(other)) {}

RvnDownloads::~RvnDownloads() {
    stopListener();
    if (listener_.joinable()) listener_.join();
}

void RvnDownloads::startListener() {
    if (listener_.joinable()) return;
    listener_ = std::thread([this] { listen(); });
}

void RvnDownloads::stopListener() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        listenerCancelled_ = true;
    }
    wake_.notify_all();
}

void RvnDownloads::listen() {
    foundation::nameCurrentThread("rvn-downloads");
    const auto period = std::chrono::duration<double>(listenerPeriodSeconds_);
    while (!listenerCancelled_) {
        readXml();
        std::unique_lock<std::mutex> lock(wakeMutex_);
        wake_.wait_for(lock, period, [this] { return listenerCancelled_.load(); });
    }
}

std::string RvnDownloads::origin() const { return "http://127.0.0.1:" + std::to_string(port_ ? port_() : 0); }

void RvnDownloads::readXml() {
    const std::string url = net::UrlCoding::escapeIllegalBytes(origin() + "/state/downloads?format=xml");
    const net::HttpResult result = net::HttpSession::syncGET(url, RvnService::kRequestTimeoutSeconds);
    if (transportFailed(result)) return;
    parseList(result.response.body);
}

void RvnDownloads::parseList(const std::string& xml) {
    // One document at a time, so two passes cannot interleave their lists.
    std::lock_guard<std::mutex> lock(parseMutex_);
    auto parsed = RvnDownloadListParser::apply(xml, items());
    if (parsed) setItems(std::move(*parsed));
}

bool RvnDownloads::httpGet(const std::string& url) {
    const net::HttpResult result =
        net::HttpSession::syncGET(net::UrlCoding::escapeIllegalBytes(url), RvnService::kRequestTimeoutSeconds);
    if (!transportFailed(result)) return true;
    rvn::platformLog("RVN: Http request failed:" + result.error->description());
    return false;
}

std::string RvnDownloads::getHttpUrl(const std::string& action, const RvnDownloadItem& item) const {
    return origin() + "/download/" + action + "?apptag_=" + queryValue(apptag_) + "&taskid=" + queryValue(item.taskid_);
}

bool RvnDownloads::add(const std::string& downloadUrl, const std::string& filePath, const std::string& fileDesc,
                       const std::string& /*other*/) {
    // "enc=base64" makes the engine decode both the URL and the name.
    return httpGet(origin() + "/download/add?file_hold=1&enc=base64&filepath=" + queryValue(filePath) +
                   "&apptag=" + queryValue(apptag_) + "&name=" + queryValue(foundation::Base64::encodeText(fileDesc)) +
                   "&url=" + queryValue(foundation::Base64::encodeText(downloadUrl)));
}

bool RvnDownloads::doAction(const std::string& action, const RvnDownloadItem& item) {
    // The engine applies an action without a task id to every task.
    if (item.taskid_.empty()) {
        rvn::platformLog("RVN: Download " + action + " refused: the item has no task id");
        return false;
    }
    return httpGet(getHttpUrl(action, item));
}

bool RvnDownloads::remove(const RvnDownloadItem& item) { return doAction("delete", item); }
bool RvnDownloads::pause(const RvnDownloadItem& item) { return doAction("pause", item); }
bool RvnDownloads::resume(const RvnDownloadItem& item) { return doAction("resume", item); }
bool RvnDownloads::prefer(const RvnDownloadItem& item) { return doAction("prefer", item); }
bool RvnDownloads::up(const RvnDownloadItem& item) { return doAction("up", item); }
bool RvnDownloads::down(const RvnDownloadItem& item) { return doAction("down", item); }

void RvnDownloads::setDelegateObject(void* object, std::string functionName) {
    delegateObject_ = object;
    delegateFunctionName_ = std::move(functionName);
}

std::vector<RvnDownloadItem> RvnDownloads::items() const {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    return items_;
}

void RvnDownloads::setItems(std::vector<RvnDownloadItem> items) {
    std::lock_guard<std::mutex> lock(itemsMutex_);
    items_ = std::move(items);
}
