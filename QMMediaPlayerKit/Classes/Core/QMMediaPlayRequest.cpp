#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/security/Keychain.h"

namespace {

std::optional<std::string> currentUid() {
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    if (settings && !settings->uid.empty()) return settings->uid;
    return security::Keychain::shared().passwordForService(foundation::Bundle::main().bundleIdentifier(),
                                                           QMMediaPlayRequest::kVirtualIDAccount);
}

}  // namespace

QMMediaPlayRequest::QMMediaPlayRequest(std::string identifier, QMMediaStreamType type, std::string name,
                                       const std::string&, std::string duration, std::string episodeid,
                                       std::string channelEname)
    : identifier(std::move(identifier)),
      resourceName(std::move(name)),
      type(type),
      uid(currentUid()),
      duration(std::move(duration)),
      episodeid(std::move(episodeid)),
      channelEname(std::move(channelEname)) {}

std::shared_ptr<QMMediaPlayRequest> QMMediaPlayRequest::playRequestWithIdentifier(const std::string& identifier,
                                                                                  QMMediaStreamType type,
                                                                                  const std::string& name,
                                                                                  const std::string& uid) {
    return std::make_shared<QMMediaPlayRequest>(identifier, type, name, uid, "", "", "");
}

std::shared_ptr<QMMediaPlayRequest> QMMediaPlayRequest::playRequestWithEpisode(const std::string& identifier,
                                                                               QMMediaStreamType type,
                                                                               const std::string& name,
                                                                               const std::string& uid,
                                                                               const std::string& episodeid) {
    return std::make_shared<QMMediaPlayRequest>(identifier, type, name, uid, "", episodeid, "");
}

std::shared_ptr<QMMediaPlayRequest> QMMediaPlayRequest::playRequestWithDuration(const std::string& identifier,
                                                                                QMMediaStreamType type,
                                                                                const std::string& name,
                                                                                const std::string& uid,
                                                                                const std::string& duration) {
    return std::make_shared<QMMediaPlayRequest>(identifier, type, name, uid, duration, "", "");
}

std::shared_ptr<QMMediaPlayRequest> QMMediaPlayRequest::playRequestWithChannel(const std::string& identifier,
                                                                               QMMediaStreamType type,
                                                                               const std::string& name,
                                                                               const std::string& uid,
                                                                               const std::string& channelEname) {
    return std::make_shared<QMMediaPlayRequest>(identifier, type, name, uid, "", "", channelEname);
}

std::string QMMediaPlayRequest::description() const {
    return "PlayRequest: \"" + resourceName + "\" <" + QMMediaStreamTypeName(type) + ":" + identifier + ">";
}
