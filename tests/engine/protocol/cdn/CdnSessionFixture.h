#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/cdn/Manager.h"
#include "engine/protocol/cdn/Session.h"
#include "tests/engine/core/supernode/HttpDownloaderTestAccess.h"
#include "tests/engine/protocol/ChannelStandIn.h"
#include "tests/engine/protocol/cdn/SessionTestAccess.h"

namespace protocoltest {

// A channel stand-in with a pool and a CDN manager that owns nothing, so a
// test makes exactly the sessions it wants.
class CdnSessionFixture : public ::testing::Test, protected ChannelStandIn {
protected:
    void SetUp() override {
        pool = MakePool();
        manager = std::make_shared<protocol::cdn::Manager>(io, pool.get(), &listener);
    }

    // The primary session over the meta as the test built it.
    std::shared_ptr<protocol::cdn::Session> OpenPrimary() {
        if (meta.GetOrigin().baseUrl.empty()) meta.SetBaseUrl("http://127.0.0.1:9/index.m3u8");
        meta.SetMetaUrl(meta.GetOrigin().baseUrl);
        meta.UpdateIndexes();
        auto session = std::make_shared<protocol::cdn::Session>(manager.get(), "", 0);
        session->Open();
        return session;
    }

    // An urgent request for each (segment id, piece id).
    static protocol::base::Message Ask(const std::vector<std::pair<int64_t, int64_t>>& pieces) {
        protocol::base::Message message;
        for (const auto& [segmentId, pieceId] : pieces) {
            protocol::base::Message::Request request;
            request.urgent = true;
            request.segmentId = segmentId;
            request.pieceId = pieceId;
            message.requests.push_back(request);
        }
        return message;
    }

    // Replaces the session's download in flight by one with this outcome
    // (code 0: the connection failed) and completes it, without a network.
    void Finish(protocol::cdn::Session& session, int code, const std::string& body = "") {
        ASSERT_TRUE(Edit(session).download);
        auto fake = std::make_shared<core::supernode::HttpDownloader>(io, &session);
        fake->SetLogLabels(Edit(session).download->Tag());
        auto answer = Edit(*fake);
        answer.target.url = Edit(session).download->GetTarget().url;
        answer.response.succeeded = code > 0;
        answer.response.responseCode = code;
        answer.response.responseBody = body;
        Edit(session).download->Stop();
        Edit(session).download = fake;
        session.OnHttpComplete(fake.get());
    }

    std::shared_ptr<protocol::base::Pool> pool;
    std::shared_ptr<protocol::cdn::Manager> manager;
};

}  // namespace protocoltest
