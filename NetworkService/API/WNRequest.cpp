#include "NetworkService/API/WNRequest.h"

#include "NetworkService/API/WNDeviceInfoHeader.h"
#include "NetworkService/Helpers/WNLogSecrets.h"
#include "platform/json/JsonModel.h"
#include "platform/log/Log.h"
#include "platform/net/HttpResult.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"
#include "platform/net/UrlCoding.h"

namespace {

net::HttpParameters toHttpParameters(const std::optional<WNRequest::Parameters>& arguments) {
    net::HttpParameters parameters;
    if (!arguments) return parameters;
    for (const auto& [name, value] : *arguments) parameters.emplace_back(name, value.asString());
    return parameters;
}

std::string withoutLineFeeds(std::string text) {
    std::erase(text, '\n');
    return text;
}

}  // namespace

void WNRequest::logFailure(const net::HttpTaskPtr& sentTask, long code, const std::string& results) const {
    // The log can be mailed to support: credentials in the URL stay out of it.
    WN_LOG_ERROR_TEXT(WNLogSecrets::maskedText("request:" + requestUrlText(sentTask) +
                                               ", code:" + std::to_string(code) + ", results:" + results));
}

WNRequest::WNRequest() = default;

WNRequest::~WNRequest() { stop(); }

std::string WNRequest::baseUrl() const { return net::ServiceHosts::shared().get(net::ServiceHost::StaticData); }

net::HttpSession& WNRequest::manager() {
    if (!manager_) {
        manager_ = std::make_unique<net::HttpSession>(baseUrl());
        auto serializer = net::HttpResponseSerializer::json();
        serializer.setAcceptableContentTypes({"application/json", "text/json", "text/plain", "text/html"});
        manager_->setResponseSerializer(serializer);
        WNDeviceInfoHeader::install(*manager_);
    }
    return *manager_;
}

void WNRequest::start() {
    state = kStateStart;
    send("GET");
}

void WNRequest::startPost() {
    state = kStateStart;
    send("POST");
}

void WNRequest::load() {
    auto it = requestParam_.find("page");
    long next = it == requestParam_.end() ? 2 : it->second.asInteger() + 1;
    requestParam_["page"] = next;
    start();
    state = kStateLoad;
}

void WNRequest::refresh() {
    Parameters fresh = requestParam_;
    fresh["page"] = "1";
    requestParam_ = std::move(fresh);
    start();
    state = kStateRefresh;
}

void WNRequest::stop() {
    if (!task) return;
    if (!task->isFinished()) task->cancel();
    task.reset();
}

void WNRequest::send(const std::string& method) {
    // A start while an earlier task still runs leaves that task on the wire
    // (the service sees every ask) but drops its outcome: an older answer
    // that lands after a newer one must not replace what the page shows.
    superseded_.insert(running_.begin(), running_.end());
    running_.clear();
    std::weak_ptr<WNRequest> weak = weak_from_this();
    auto completion = [weak](const net::HttpTaskPtr& sentTask, const net::HttpResult& result) {
        if (auto self = weak.lock()) self->handleResult(sentTask, result);
    };
    // "#" is escaped too: the whole address is path and query, never a fragment.
    std::string url = net::UrlCoding::escape(requestUrl(), net::UrlCoding::Keep::UrlBytesExceptHash);
    task = manager().dataTask(method, url, toHttpParameters(requestArgument()), completion);
    if (task) running_.insert(task->taskIdentifier());
}

void WNRequest::handleResult(const net::HttpTaskPtr& sentTask, const net::HttpResult& result) {
    if (sentTask) {
        running_.erase(sentTask->taskIdentifier());
        if (superseded_.erase(sentTask->taskIdentifier())) return;
    }
    if (result.ok())
        requestCallBackSuccessWithResponse(result.json.get(), sentTask);
    else
        requestCallBackFailureWithResponse(nullptr, sentTask, result.error);
}

void WNRequest::requestCallBackSuccessWithResponse(const nlohmann::json* response, const net::HttpTaskPtr& sentTask) {
    error.reset();
    if (!response || !response->is_object()) {
        // No body, or a body that is not an object: nothing a page can use,
        // so it learns of a failure (with its stored rows) instead of nothing.
        auto url = requestUrlText(sentTask);
        requestCallBackFailureWithResponse(
            nullptr, sentTask,
            net::Error::make(net::kURLErrorDomain, net::URLError::BadServerResponse,
                             response ? "The reply is not a JSON object." : "The reply has no body.", url));
        return;
    }
    if (!validateData(*response)) {
        requestCallBackFailureWithResponse(response, sentTask, std::nullopt);
        return;
    }
    if (state == kStateRefresh) responseModel_.clear();
    parseModel(*response);
}

void WNRequest::requestCallBackFailureWithResponse(const nlohmann::json* response, const net::HttpTaskPtr& sentTask,
                                                   std::optional<net::Error> failure) {
    if (isPaging) rollBackPage();
    error = std::move(failure);
    if (response && response->is_object()) {
        parseError(*response, sentTask);
        return;
    }
    long code = error ? error->code : 0;
    std::string details = error ? withoutLineFeeds(error->userInfoDescription()) : std::string();
    logFailure(sentTask, code, details);
    getLocalData();
    notifyFailure();
}

std::vector<net::Error>& WNRequest::parseError(const nlohmann::json& answer, const net::HttpTaskPtr& sentTask) {
    errorModel_.clear();
    if (answer.is_object()) {
        auto msg = answer.find("msg");
        std::string domain = msg != answer.end() && msg->is_string() ? msg->get<std::string>() : "unknown error";
        // A code that starts with no integer a long holds (1e300, an object)
        // reads 0.
        auto value = answer.find("code");
        long code = value == answer.end() ? 0 : jsonmodel::integerValueOf<long>(*value).value_or(0);
        errorModel_.push_back(net::Error{domain, code, {}});
        logFailure(sentTask, code, domain);
    }
    notifyFailure();
    return errorModel_;
}

bool WNRequest::validateData(const nlohmann::json& answer) const {
    if (!answer.is_object()) return false;
    auto code = answer.find("code");
    return code != answer.end() && code->is_number() && code->get<double>() == 200;
}

nlohmann::json WNRequest::parseModel(const nlohmann::json& answer) {
    if (!answer.is_object()) return nullptr;
    if (auto stamp = answer.find("timestamp"); stamp != answer.end())
        timestamp = jsonmodel::textOf(*stamp).value_or("");
    if (!validateData(answer)) return answer;
    auto data = answer.find("data");
    return data == answer.end() ? nlohmann::json() : *data;
}

std::vector<WNRequest::Row>& WNRequest::getLocalData() {
    clearResponseData();
    return responseModel_;
}

void WNRequest::clearResponseData() {
    if (state == kStateStart || state == kStateRefresh) responseModel_.clear();
}

void WNRequest::rollBackPage() {
    Parameters rolled = requestParam_;
    long page = pageValue(rolled);
    rolled["page"] = page > 1 ? page - 1 : 1L;
    requestParam_ = std::move(rolled);
}

long WNRequest::pageValue(const Parameters& parameters) {
    auto it = parameters.find("page");
    return it == parameters.end() ? 0 : static_cast<long>(it->second.asInteger());
}

std::string WNRequest::requestUrlText(const net::HttpTaskPtr& sentTask) {
    return sentTask ? sentTask->currentRequest().url : std::string();
}

void WNRequest::notifySuccess() {
    if (auto target = delegate.lock()) target->requestCallbackSuccess(*this);
}

void WNRequest::notifyFailure() {
    if (auto target = delegate.lock()) target->requestCallbackFailure(*this);
}
