#pragma once
#include <any>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HttpTask.h"
#include "platform/net/NetError.h"

namespace net {
class HttpSession;
struct HttpResult;
}  // namespace net

// Base of every HTTP JSON interface of the application. A page makes one
// request object per interface, keeps it and starts it again for refresh
// and load-more; the outcome reaches the page through its delegate. The
// base owns the transport (its own session client, with the DEVICE_INFO
// header), the envelope check ({"code": 200 as a number, "data", "timestamp"}),
// paging by "page" with roll-back on failure, error records, the failure
// log line and the offline fallback. Subclasses give the path, the
// arguments and the parsing.
class WNRequest : public std::enable_shared_from_this<WNRequest> {
public:
    using Parameters = foundation::PropertyList::Dictionary;
    // A parsed row: a store object (shared_ptr of an entity class) or a JSON value.
    using Row = std::any;

    // state values: what the page last asked for.
    static constexpr unsigned kStateStart = 0;
    static constexpr unsigned kStateLoad = 1;
    static constexpr unsigned kStateRefresh = 2;

    template <class T = WNRequest>
    static std::shared_ptr<T> createRequestWithDelegate(const std::shared_ptr<RequestCallBackDelegate>& delegate) {
        auto request = std::make_shared<T>();
        request->delegate = delegate;
        request->isPaging = false;
        return request;
    }

    WNRequest();
    virtual ~WNRequest();
    WNRequest(const WNRequest&) = delete;
    WNRequest& operator=(const WNRequest&) = delete;

    // ---- what subclasses give
    // The host's base URL; the static data host unless overridden.
    virtual std::string baseUrl() const;
    // The interface path relative to the base URL.
    virtual std::string requestUrl() const { return {}; }
    // Query (GET) or form body (POST); none by default.
    virtual std::optional<Parameters> requestArgument() { return std::nullopt; }
    // Base part: keeps the envelope's "timestamp" and gives its "data" when
    // the envelope is valid, else the answer itself (null for a non-object).
    // Subclasses call it first, fill responseModel and tell the delegate.
    virtual nlohmann::json parseModel(const nlohmann::json& answer);
    // Base part: empties responseModel for a first load or a refresh.
    // Subclasses call it first and add their stored rows.
    virtual std::vector<Row>& getLocalData();

    // ---- operations
    virtual void start();
    void startPost();
    void load();
    void refresh();
    void stop();
    // Whether a delivered object is a good answer; the base asks for
    // "code" 200 as a number. Interfaces of other hosts override it.
    virtual bool validateData(const nlohmann::json& answer) const;
    std::vector<net::Error>& parseError(const nlohmann::json& answer, const net::HttpTaskPtr& task);
    void clearResponseData();
    net::HttpSession& manager();

    // ---- state
    std::weak_ptr<RequestCallBackDelegate> delegate;
    Parameters& requestParam() { return requestParam_; }
    void setRequestParam(Parameters parameters) { requestParam_ = std::move(parameters); }
    std::vector<Row>& responseModel() { return responseModel_; }
    void setResponseModel(std::vector<Row> rows) { responseModel_ = std::move(rows); }
    std::vector<net::Error>& errorModel() { return errorModel_; }
    unsigned state = kStateStart;
    // The transport error of the last failure; none after an answer arrived.
    std::optional<net::Error> error;
    bool isPaging = false;
    net::HttpTaskPtr task;
    std::string timestamp;
    unsigned pageNumber = 0;

protected:
    // Sends requestCallbackSuccess to the delegate when there is one.
    void notifySuccess();
    void notifyFailure();

private:
    void send(const std::string& method);
    void handleResult(const net::HttpTaskPtr& sentTask, const net::HttpResult& result);
    void requestCallBackSuccessWithResponse(const nlohmann::json* response, const net::HttpTaskPtr& sentTask);
    void requestCallBackFailureWithResponse(const nlohmann::json* response, const net::HttpTaskPtr& sentTask,
                                            std::optional<net::Error> failure);
    void rollBackPage();
    static long pageValue(const Parameters& parameters);
    static std::string requestUrlText(const net::HttpTaskPtr& sentTask);
    void logFailure(const net::HttpTaskPtr& sentTask, long code, const std::string& results) const;

    Parameters requestParam_;
    std::vector<Row> responseModel_;
    std::vector<net::Error> errorModel_;
    std::unique_ptr<net::HttpSession> manager_;
    // Tasks sent whose outcome has not been handled yet.
    std::set<uint64_t> running_;
    // Tasks replaced by a newer start: they run to their end, unheard.
    std::set<uint64_t> superseded_;
};
