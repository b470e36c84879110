#pragma once
#include <memory>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"

// What a page asks the player kit to play. The user id always comes from the
// kit's settings (else the device's virtual user id), never from the caller.
class QMMediaPlayRequest {
public:
    QMMediaPlayRequest(std::string identifier, QMMediaStreamType type, std::string name, const std::string& uid,
                       std::string duration, std::string episodeid, std::string channelEname);

    static std::shared_ptr<QMMediaPlayRequest> playRequestWithIdentifier(const std::string& identifier,
                                                                         QMMediaStreamType type,
                                                                         const std::string& name,
                                                                         const std::string& uid);
    static std::shared_ptr<QMMediaPlayRequest> playRequestWithEpisode(const std::string& identifier,
                                                                      QMMediaStreamType type, const std::string& name,
                                                                      const std::string& uid,
                                                                      const std::string& episodeid);
    static std::shared_ptr<QMMediaPlayRequest> playRequestWithDuration(const std::string& identifier,
                                                                       QMMediaStreamType type, const std::string& name,
                                                                       const std::string& uid,
                                                                       const std::string& duration);
    static std::shared_ptr<QMMediaPlayRequest> playRequestWithChannel(const std::string& identifier,
                                                                      QMMediaStreamType type, const std::string& name,
                                                                      const std::string& uid,
                                                                      const std::string& channelEname);

    // 'PlayRequest: "name" <KIND:identifier>'.
    std::string description() const;

    // The keychain account of the device's virtual user id.
    static constexpr const char* kVirtualIDAccount = "kVirtualID";

    std::string identifier;
    std::string resourceName;
    QMMediaStreamType type = 0;
    std::optional<std::string> uid;
    std::string duration;
    std::string episodeid;
    std::string channelEname;
};
