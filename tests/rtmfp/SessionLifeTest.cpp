#include <gtest/gtest.h>

#include <memory>

#include "OpenSession.h"
#include "Session.h"
#include "session_manage.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

using namespace rtmfplib;
namespace sc = rtmfplib::task::session_chunk;

namespace {

// An open session whose management ticks run on a clock the test moves.
struct SessionLife : ::testing::Test {
    rtmfptest::ManualClock clock;
    std::unique_ptr<Session> session;
    std::int64_t start_ns = clock.now_ns();

    void open(bool initiator) {
        Session::options opts;
        opts.sid = initiator ? 2 : 0;
        session = std::make_unique<Session>(opts, clock);
        session->set_state(S_OPEN);
        session->set_open_part(std::make_unique<OpenSession>(session->sid(), initiator, SessionTimeouts{}, clock));
    }
    std::int64_t elapsed_ms() const { return (clock.now_ns() - start_ns) / 1000000; }

    // Runs the ticks (the first 100 ms in) until the session is to be removed
    // or until limit_ms; returns the times of the chunks they sent.
    struct run_result {
        std::vector<std::int64_t> pings, close_requests;
        std::int64_t removed_at = -1;
    };
    run_result run_ticks(std::int64_t limit_ms, std::int64_t first_ms = 100) {
        run_result r;
        std::int64_t next = first_ms;
        while (elapsed_ms() + next <= limit_ms) {
            clock.advance_ms(next);
            const auto tick = impl::manage_session(*session);
            if (tick.send_ping) r.pings.push_back(elapsed_ms());
            if (tick.send_close_request) r.close_requests.push_back(elapsed_ms());
            if (tick.verdict == impl::session_tick::remove) {
                r.removed_at = elapsed_ms();
                break;
            }
            next = tick.next_tick_ms;
        }
        return r;
    }
    impl::session_answer receive(decltype(task::session::chunk) chunk) {
        return impl::answer_session_chunk(*session, chunk);
    }
};

TEST_F(SessionLife, PingsAreEchoedOnlyWhileOpen) {
    open(false);
    const chunk::bytes payload = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    auto answer = receive(sc::ping{payload});
    ASSERT_TRUE(answer.reply.has_value());
    EXPECT_EQ(std::get<sc::ping_reply>(*answer.reply).message, payload);
    EXPECT_FALSE(answer.closing);

    session->close(Session::user_close_reason);
    EXPECT_FALSE(receive(sc::ping{payload}).reply.has_value()) << "a closing session does not answer";
    session->set_state(S_OPEN_FAILED);
    EXPECT_FALSE(receive(sc::close_request{}).reply.has_value()) << "nor does one that is not alive";
}

TEST_F(SessionLife, AnInitiatorPingsEveryKeepaliveAndASilentPeerEndsItAfterTwoMinutes) {
    open(true);
    const auto r = run_ticks(200000);
    ASSERT_GE(r.pings.size(), 3u);
    EXPECT_EQ(r.pings[0], 100);
    EXPECT_EQ(r.pings[1], 10100);
    EXPECT_EQ(r.pings[2], 20100);
    EXPECT_EQ(r.removed_at, 120000);
    EXPECT_EQ(session->state(), S_CLOSED);
    const auto report = impl::report_close(*session);
    EXPECT_EQ(report.notify_reason, 110);
    EXPECT_FALSE(impl::report_close(*session).notify_reason.has_value()) << "told once";
}

TEST_F(SessionLife, AResponderNeverPingsAndTrafficKeepsItAlive) {
    open(false);
    auto r = run_ticks(100000);
    EXPECT_TRUE(r.pings.empty());
    EXPECT_EQ(r.removed_at, -1);
    packet_header header;
    header.has_timestamp = true;
    const std::int64_t packet_at = elapsed_ms();
    session->open_part()->on_packet_header(header);
    r = run_ticks(400000, 1);
    EXPECT_EQ(r.removed_at, packet_at + 120000) << "two minutes after the last packet";
}

TEST_F(SessionLife, AUserCloseAsksAtOnceThenEveryFiveSecondsUntilAcknowledged) {
    open(true);
    session->close(Session::user_close_reason);
    const auto first = impl::report_close(*session);
    EXPECT_TRUE(first.send_close_request) << "the first Close Request goes out at once";
    EXPECT_FALSE(first.notify_reason.has_value());

    const auto r = run_ticks(16000);
    EXPECT_EQ(r.close_requests, (std::vector<std::int64_t>{100, 5100, 10100, 15100}));
    EXPECT_TRUE(r.pings.empty());

    auto answer = receive(sc::close_ack{});
    EXPECT_TRUE(answer.closing);
    EXPECT_EQ(impl::report_close(*session).notify_reason, Session::user_close_reason);
    EXPECT_EQ(run_ticks(30000, 1).removed_at, 15101);
}

TEST_F(SessionLife, AnUnacknowledgedUserCloseGivesUpAfterNinetySeconds) {
    open(true);
    session->close(Session::user_close_reason);
    const auto r = run_ticks(200000);
    EXPECT_EQ(r.removed_at, 90000);
    EXPECT_EQ(impl::report_close(*session).notify_reason, Session::timeout_reason);
}

TEST_F(SessionLife, AFarCloseIsAcknowledgedReportedAtOnceAndRemovedAfterNineteenSeconds) {
    open(false);
    clock.advance_ms(3000);
    start_ns = clock.now_ns();
    auto answer = receive(sc::close_request{});
    ASSERT_TRUE(answer.reply.has_value());
    EXPECT_TRUE(std::holds_alternative<sc::close_ack>(*answer.reply));
    EXPECT_TRUE(answer.closing);
    EXPECT_EQ(impl::report_close(*session).notify_reason, 0);
    EXPECT_FALSE(impl::report_close(*session).notify_reason.has_value()) << "several closes are told once";

    const auto r = run_ticks(60000);
    EXPECT_EQ(r.removed_at, 19000);
    EXPECT_TRUE(r.pings.empty());
    EXPECT_EQ(session->close_reason(), Session::far_gone_reason);
}

TEST_F(SessionLife, TheRespondersOpenLingerEndsAtItsFirstTick) {
    open(false);
    session->set_state(S_OPENLINGER);
    EXPECT_EQ(impl::manage_session(*session).verdict, impl::session_tick::rehost);
    EXPECT_EQ(session->state(), S_OPEN);
    EXPECT_EQ(session->hs(), nullptr);
}

}  // namespace
