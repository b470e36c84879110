#include "QMMediaPlayerKit/Classes/Core/QMNetworkCondition.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerProbe.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpResult.h"
#include "platform/net/ServiceHosts.h"

namespace {

using Fact = std::optional<std::string>;

struct FactQuery {
    const char* path;
    const char* failedLine;    // followed by the error
    const char* capturedLine;  // followed by the answer
};

const FactQuery kRemoteIP{QMNetworkCondition::kRemoteIPPath, "capture device IP failed with error ",
                          "captured device IP address info : "};
const FactQuery kLocalDNS{QMNetworkCondition::kLocalDNSPath, "capture device DNS server info failed with error ",
                          "captured device DNS server address info : "};

// GETs the query's path on the diagnostics host and hands the argument of
// its answer to done on the main loop (none when the request failed).
void captureFact(const FactQuery& query, std::function<void(Fact)> done) {
    const std::string url = net::ServiceHosts::shared().get(net::ServiceHost::NetworkDiagnostics) + query.path;
    QMMediaPlayerProbe(
        url, QMNetworkCondition::kRequestTimeout,
        [&query, done = std::move(done)](const net::HttpResult& result) {
            Fact fact;
            if (result.error || result.response.statusCode != 200) {
                std::string reason =
                    result.error ? result.error->description() : "HTTP " + std::to_string(result.response.statusCode);
                QM_LOG(QMMediaPlayerLogLevelWarn, query.failedLine + reason);
            } else {
                QM_LOG_INFO(query.capturedLine + result.response.body);
                fact = QMNetworkCondition::callbackArgument(result.response.body);
            }
            foundation::RunLoop::main().post([done, fact] { done(fact); });
        },
        net::AnswerLimits::kDiagnosticLine);
}

}  // namespace

std::optional<std::string> QMNetworkCondition::callbackArgument(const std::string& body) {
    const size_t open = body.find_first_of("()");
    if (open == std::string::npos) return std::nullopt;
    const size_t close = body.find_first_of("()", open + 1);
    return body.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

void QMNetworkCondition::capture(Completion completion) {
    auto condition = std::make_shared<QMNetworkCondition>();
    captureFact(kRemoteIP, [condition, completion](Fact address) {
        if (address) condition->remoteIPInfo = *address;
        captureFact(kLocalDNS, [condition, completion](Fact resolver) {
            if (resolver) condition->localDNSInfo = *resolver;
            completion(condition);
        });
    });
}
