#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/Log.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/base/RequestScheduleGlobal.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Session.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/logic/base/ChannelTestAccess.h"
#include "tests/support/EngineLoop.h"

namespace logic::base::testing {

// A transport that is only there to own fake sessions.
class FakeTransport : public protocol::base::Manager {
public:
    FakeTransport(boost::asio::io_context& io, int32_t protocolType)
        : protocol::base::Manager(io, nullptr, nullptr, protocolType) {}
    bool Open() override { return true; }
    bool Close() override { return true; }
};

// A session that keeps what it was asked to send.
class FakeSession : public protocol::base::Session {
public:
    explicit FakeSession(protocol::base::Manager* manager) : protocol::base::Session(manager, "peer") { ready = true; }
    bool SendMessage(const protocol::base::Message& message) override {
        sent.push_back(message);
        return true;
    }
    std::vector<protocol::base::Message> sent;
};

// A channel kind without an open sequence: it opens as the base does.
class TestChannel : public Channel {
public:
    TestChannel(int32_t kind, const std::string& url, Manager* manager, boost::asio::io_context& io)
        : Channel(kind, url, Parse(url), manager, io, nullptr) {}
    ~TestChannel() override = default;

    bool StartSchedule() override { return true; }
    void RunSchedule(bool p2pTriggered) override { ++scheduleRuns; }
    void OnTimer(int32_t argument, protocol::base::Timer* timer, int error) override { timerCalls.push_back(error); }
    bool Open() override { return refuseOpen ? false : Channel::Open(); }
    std::shared_ptr<core::storage::Bucket> GetBucket() override { return bucket; }

    static core::supernode::Url Parse(const std::string& url) {
        core::supernode::Url parsed;
        parsed.Parse(url);
        return parsed;
    }

    int scheduleRuns = 0;
    std::vector<int> timerCalls;
    bool refuseOpen = false;
    std::shared_ptr<core::storage::Bucket> bucket;
};

// The engine pieces a channel needs: a quiet log, a fixed device with one
// network interface, the environment, the uplink estimate and an I/O service.
class LogicTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::common::InterfaceAddress ethernet;
        ethernet.name = "eth0";
        ethernet.up = true;
        ethernet.ipv4 = true;
        ethernet.address = 0x0A000002;
        probe->interfaces = {ethernet};
        SetSentBytes(0);
        RequestScheduleGlobal::Destroy();
        RequestScheduleGlobal::Create();
    }
    void TearDown() override { RequestScheduleGlobal::Destroy(); }

    void SetSentBytes(uint64_t bytes) {
        core::common::NetworkInterface& record = probe->traffic["eth0"];
        record.name = "eth0";
        record.address = {0x0A000002};
        record.sentBytes = bytes;
    }
    int64_t Now() { return core::common::GetTickMicroseconds(); }
    RequestScheduleGlobal& Global() { return *RequestScheduleGlobal::Instance(); }

    supernodetest::QuietEngineLog log;  // first, so that it goes last
    core::common::InstalledProbe probe;
    // Before the loop: a task still queued when the loop goes may hold the
    // last reference to a channel, whose close reports on the environment.
    core::supernode::Enviroment environment;
    testsupport::EngineLoop io;
};

}  // namespace logic::base::testing
