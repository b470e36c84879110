#include "engine/protocol/cdn/Manager.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/cdn/RtlSession.h"
#include "engine/protocol/cdn/Session.h"

namespace protocol::cdn {

using namespace core::common::log_names;

namespace {

constexpr LogScope kManagerLog{"protocol::cdn::Manager"};

}  // namespace

Manager::Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener)
    : base::Manager(ioService, pool, listener, base::kProtocolCdn) {}

Manager::~Manager() { Close(); }

void Manager::OnTimer(int32_t timerId, base::Timer* timer, int error) {
    if (opened) base::Manager::OnTimer(timerId, timer, error);
}

bool Manager::Open() {
    Close();
    opened = true;
    Intialize();
    return true;
}

bool Manager::Close() {
    opened = false;
    const auto closing = std::move(sessions);
    sessions.clear();
    for (const auto& session : closing) session->Close();
    return true;
}

void Manager::OnHttpComplete(core::supernode::HttpDownloader* download) {
    const core::supernode::MetaData& meta = pool->GetMeta();
    kManagerLog(kLogInfo,
                "[%s]Expired http complete for tag(%s), url(%s), "
                "channel(%s), response code(%d), details(%s), size(%d), ignore",
                core::common::GetChannelTypeName(meta.GetOrigin().type), download->Tag().c_str(),
                download->GetTarget().url.c_str(), meta.GetOrigin().channelId.c_str(),
                download->GetResponse().responseCode, download->GetResponse().responseDetails.c_str(),
                static_cast<int>(download->GetResponse().responseBody.size()));
}

std::shared_ptr<base::Session> Manager::CreateSession(const std::string& nodeUrl, int32_t index) {
    // Real-time streams are pulled over RTMP by sessions of their own.
    if (pool->GetContext().GetSettings().playType == "stream") return std::make_shared<RtlSession>(this, nodeUrl);
    return std::make_shared<Session>(this, nodeUrl, index);
}

bool Manager::Intialize() {
    if (!opened || !sessions.empty()) return true;
    const core::supernode::Context& context = pool->GetContext();
    const core::supernode::MetaData& meta = pool->GetMeta();
    auto primary = CreateSession("", 0);
    if (primary) sessions.push_back(primary);
    int32_t nextIndex = 1;
    const json::Value& nodes = context.GetGeo().gslbReply.find("nodelist");
    const json::Value::UInt count = nodes.isArray() ? nodes.size() : 0;
    for (json::Value::UInt i = 0; i < count; ++i) {
        const json::Value& node = nodes.get(i);
        const std::string name = node.find("name").asString();
        const std::string location = node.find("location").asString();
        if (location.empty() || location == meta.GetOrigin().metaUrl) {
            if (primary) primary->name = name;
        } else if (context.GetSettings().cdnMultiRequest &&
                   static_cast<int32_t>(sessions.size()) < context.GetSettings().cdnMultiMaxHost) {
            auto session = CreateSession(location, nextIndex++);
            if (!session) continue;
            session->name = name;
            sessions.push_back(session);
        }
    }
    // Opening may report to the channel, which may call back; use a copy.
    const auto opening = sessions;
    for (const auto& session : opening) session->Open();
    pool->GetContext().SetNodeCount(core::supernode::Context::Transport::kCdn, static_cast<int32_t>(sessions.size()));
    kManagerLog(kLogInfo, "Intialize total %d session(s) for channel(%s)", static_cast<int>(sessions.size()),
                meta.GetOrigin().channelId.c_str());
    return true;
}

void Manager::TriggerIdleSessions() {
    const auto current = sessions;
    for (const auto& session : current) {
        auto* range = dynamic_cast<Session*>(session.get());
        if (range && !range->IsConnected()) range->TriggerActive();
    }
}

}  // namespace protocol::cdn
