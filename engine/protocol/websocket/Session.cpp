#include "engine/protocol/websocket/Session.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/supernode/WebSocketClient.h"
#include "engine/core/supernode/WebSocketConnection.h"
#include "engine/protocol/websocket/Manager.h"
#include "engine/protocol/websocket/Packet.h"

namespace protocol::websocket {

using namespace core::common::log_names;

namespace {

constexpr core::common::LogScope kSessionLog{"protocol::websocket::Session"};

const std::string& Lookup(const std::map<std::string, std::string>& headers,
                          const std::map<std::string, std::string>& second, const char* header, const char* key,
                          const std::string& fallback) {
    auto found = headers.find(header);
    if (found != headers.end()) return found->second;
    found = second.find(key);
    return found != second.end() ? found->second : fallback;
}

}  // namespace

std::shared_ptr<Session> Session::MakeActive(Manager& manager, const std::string& peerId, const std::string& host,
                                             uint16_t port) {
    auto session = std::make_shared<Session>(manager, peerId);
    session->host = host;
    session->port = port;
    session->addressText = core::common::FormatString("%s:%u", host.c_str(), port);
    return session;
}

std::shared_ptr<Session> Session::MakePassive(Manager& manager, const std::string& peerId,
                                              core::supernode::WebSocketConnection& connection) {
    auto session = std::make_shared<Session>(manager, peerId);
    session->passive = true;
    session->connection = connection.shared_from_this();
    session->addressText = connection.GetRequest().clientAddress;
    return session;
}

Session::Session(Manager& manager, const std::string& peerId) : base::Session(&manager, peerId), owner(manager) {}

Session::~Session() { Close(); }

bool Session::Open() {
    opened = true;
    if (passive) return true;
    core::supernode::WebSocketClient::Settings settings;
    settings.tag = "websocket::peer";
    owner.AddMtepHeaders(settings.requestHeaders);
    client = std::make_shared<core::supernode::WebSocketClient>(owner.ioService, &owner, std::move(settings));
    client->Connect(core::common::FormatString("ws://%s:%u%s", host.c_str(), port, kExchangePath));
    return true;
}

bool Session::Close() {
    opened = false;
    if (client) {
        const auto closing = std::move(client);
        client.reset();
        closing->Close();
    }
    if (connection) {
        const auto closing = std::move(connection);
        connection.reset();
        closing->Close();
    }
    return true;
}

bool Session::SendMessage(const base::Message& message) {
    std::string bytes;
    Packet::Encode(0, message, texts, bytes);
    return SendBinary(bytes);
}

bool Session::IsConnected() const {
    if (client) return client->IsOpen();
    if (connection) return connection->IsOpen();
    return false;
}

bool Session::SendBinary(const std::string& bytes) {
    if (connection) return connection->Send(true, bytes);
    if (client) return client->Send(true, bytes);
    return false;
}

bool Session::SendJson(const json::Value& value) {
    if (connection) return connection->SendJson(value);
    if (client) return client->SendJson(value);
    return false;
}

void Session::ParseRemoteInfo(const std::map<std::string, std::string>& headers,
                              const std::map<std::string, std::string>& second) {
    remoteClientId = Lookup(headers, second, "x-mtep-client-id", "xMtepClientId", remoteClientId);
    const std::string hardware = Lookup(headers, second, "x-mtep-hardware-platform", "xMtepHardwarePlatform", "-");
    const std::string module = Lookup(headers, second, "x-mtep-client-module", "xMtepClientModule", "-");
    const std::string version = Lookup(headers, second, "x-mtep-client-version", "xMtepClientVersion", "NaN");
    terminalDescription = hardware + "/" + module + "-" + version;
    name = terminalDescription;
    businessParams.clear();
    core::common::ParseKeyValues(Lookup(headers, second, "x-mtep-business-params", "xMtepBusinessParams", ""),
                                 businessParams, "&", "=");
}

bool Session::CheckSameClient(const std::string& groupId) const {
    if (remoteClientId != remoteId) {
        kSessionLog(kLogTrace, "Check same client failed, remote peer id not match(%s/%s)", remoteClientId.c_str(),
                    remoteId.c_str());
        return false;
    }
    const auto group = businessParams.find("p2pGroupId");
    if (group == businessParams.end()) {
        kSessionLog(kLogTrace, "Check same client failed, id(%s), remote business p2p group id not found",
                    remoteId.c_str());
        return false;
    }
    if (group->second != groupId) {
        kSessionLog(kLogTrace, "Check same client failed, id(%s), remote business p2p group id not match(%s/%s)",
                    remoteId.c_str(), group->second.c_str(), groupId.c_str());
        return false;
    }
    return true;
}

bool Session::UsesClient(const core::supernode::WebSocketClient* endpoint) const {
    return client && client.get() == endpoint;
}

bool Session::UsesConnection(const core::supernode::WebSocketConnection* endpoint) const {
    return connection && connection.get() == endpoint;
}

}  // namespace protocol::websocket
