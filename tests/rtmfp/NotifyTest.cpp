#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Stack_Interface_Notify_Handler.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using namespace rtmfplib;
using namespace rtmfplib::stack_if;

// An interface session that owns itself until release() and records what
// reaches it.
class RecordingSession : public Interface_Session {
public:
    static std::shared_ptr<RecordingSession> make() {
        auto session = std::make_shared<RecordingSession>();
        session->self_ = session;
        session->visitor.bind(*session);
        return session;
    }

    void apply(stacknotify_sessbasic& n) override {
        if (on_apply) on_apply(n);
        seen.push_back(n.optype());
        if (n.optype() == NOTIFY_WRITEMSG) message_ids.push_back(static_cast<stacknotify_writemsg&>(n).message_id);
    }
    void adopt_peer(std::shared_ptr<Interface_Session> peer) override { adopted.push_back(std::move(peer)); }
    void release() override { self_.reset(); }

    stack_if_prototype::inf_object_impl visitor;
    std::function<void(stacknotify_sessbasic&)> on_apply;
    std::vector<std::uint32_t> seen;
    std::vector<std::uint32_t> message_ids;
    std::vector<std::shared_ptr<Interface_Session>> adopted;

private:
    std::shared_ptr<RecordingSession> self_;
};

// A notification of a kind the dispatcher does not know.
class stray_notification : public stacknotify_sessbasic {
public:
    explicit stray_notification(std::uint32_t code) : code_(code) {}
    std::uint32_t optype() const override { return code_; }

private:
    std::uint32_t code_;
};

class Notifications : public testing::Test {
protected:
    template <class N>
    N* notify(N* n, RecordingSession& about) {
        n->fill_visitor(&about.visitor);
        queue.push(n);
        return n;
    }
    void write_done(RecordingSession& about, std::uint32_t message_id) {
        notify(queue.alloc().alloc_writemsg(), about)->message_id = message_id;
    }

    rtmfptest::LogRecorder log;
    std::vector<std::shared_ptr<RecordingSession>> responders;
    stack_if_impl::notify_q_impl queue;
    impl::Stack_Interface_Notify_Handler dispatcher{queue.fifo(), [this](std::uint32_t) {
                                                        responders.push_back(RecordingSession::make());
                                                        return responders.back();
                                                    }};
};

TEST_F(Notifications, TwentyThousandArriveInOrder) {
    auto session = RecordingSession::make();
    constexpr std::uint32_t count = 20000;
    for (std::uint32_t i = 0; i < count; ++i) write_done(*session, i);
    EXPECT_EQ(dispatcher.process_tasks(), count);
    ASSERT_EQ(session->message_ids.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(session->message_ids[i], i);
    EXPECT_TRUE(queue.fifo().empty());
    session->release();
}

TEST_F(Notifications, AReadForAReleasedSessionFreesItsMessage) {
    auto session = RecordingSession::make();
    Message* message = Message::create();
    message->resize(64);
    message->add_ref();  // the test's own reference, to see the notification's go
    auto* read = notify(queue.alloc().alloc_readmsg(), *session);
    read->message = message;
    session->release();
    std::weak_ptr<RecordingSession> gone = session;
    session.reset();
    ASSERT_TRUE(gone.expired());

    EXPECT_EQ(dispatcher.process_tasks(), 1u);
    EXPECT_EQ(message->references(), 1);
    message->release();
}

TEST_F(Notifications, AnUnknownKindIsLoggedAndTheNextOneStillArrives) {
    auto session = RecordingSession::make();
    for (std::uint32_t code : {100u, 107u}) {
        notify(new stray_notification(code), *session);
        write_done(*session, code);
    }
    EXPECT_EQ(dispatcher.process_tasks(), 4u);
    EXPECT_EQ(session->message_ids, (std::vector<std::uint32_t>{100, 107}));
    for (std::string code : {"100", "107"}) {
        auto warned = log.containing("Unknown notification type " + code);
        ASSERT_EQ(warned.size(), 1u) << code;
        EXPECT_EQ(warned[0].level, 2u);
    }
    session->release();
}

TEST_F(Notifications, AFailureWhileApplyingCostsThatNotificationOnly) {
    auto session = RecordingSession::make();
    session->on_apply = [&](stacknotify_sessbasic& n) {
        if (static_cast<stacknotify_writemsg&>(n).message_id == 1) throw impl::no_session_fail("session vanished");
    };
    write_done(*session, 1);
    write_done(*session, 2);
    EXPECT_EQ(dispatcher.process_tasks(), 2u);
    EXPECT_EQ(session->message_ids, (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(log.containing("Catch handler error, reason: session vanished").size(), 1u);
    session->release();
}

TEST_F(Notifications, ANestedProcessReturnsAtOnceAndTheOuterLoopTakesTheRest) {
    auto session = RecordingSession::make();
    std::vector<std::uint32_t> nested;
    session->on_apply = [&](stacknotify_sessbasic&) { nested.push_back(dispatcher.process_tasks()); };
    write_done(*session, 1);
    write_done(*session, 2);
    EXPECT_EQ(dispatcher.process_tasks(), 2u);
    EXPECT_EQ(nested, (std::vector<std::uint32_t>{0, 0}));
    EXPECT_EQ(session->message_ids, (std::vector<std::uint32_t>{1, 2}));
    session->release();
}

TEST_F(Notifications, ASessionTheFarEndOpenedGoesToItsServerSessionOrIsReleased) {
    auto server = RecordingSession::make();
    auto opened = notify(queue.alloc().alloc_sessconn(), *server);
    opened->session_id = 3;
    dispatcher.process_tasks();
    ASSERT_EQ(server->adopted.size(), 1u);
    auto adopted = responders.at(0);
    EXPECT_EQ(adopted->seen, (std::vector<std::uint32_t>{NOTIFY_SESSCONN}));
    EXPECT_TRUE(server->seen.empty()) << "the notice is the new session's";

    auto orphan = notify(queue.alloc().alloc_sessconn(), *server);
    orphan->session_id = 5;
    server->release();
    server.reset();
    dispatcher.process_tasks();
    std::weak_ptr<RecordingSession> responder = responders.at(1);
    responders.clear();
    EXPECT_TRUE(responder.expired()) << "nothing keeps the new session";
    adopted->release();
}

TEST_F(Notifications, ASessionThisEndOpenedGetsItsConnectionNotice) {
    auto session = RecordingSession::make();
    notify(queue.alloc().alloc_sessconn(), *session)->session_id = 4;
    notify(queue.alloc().alloc_sessclose(), *session)->errcode = 110;
    dispatcher.process_tasks();
    EXPECT_EQ(session->seen, (std::vector<std::uint32_t>{NOTIFY_SESSCONN, NOTIFY_SESSCLOSE}));
    EXPECT_TRUE(responders.empty());
    session->release();
}

TEST(Visitors, FillingASlotAssignsDropsOrClones) {
    auto first = RecordingSession::make();
    auto second = RecordingSession::make();
    {
        stacknotify_writemsg heap;  // no visitor of its own
        heap.fill_visitor(&first->visitor);
        ASSERT_NE(heap.visitor, nullptr);
        heap.fill_visitor(&second->visitor);
        visitor_lock lock(heap.visitor);
        EXPECT_EQ(lock.session(), second.get());
    }
    {
        stacknotify_sessclose embedded;
        Interface_Sess_Visitor* inside = embedded.visitor;
        embedded.fill_visitor(&first->visitor);
        EXPECT_EQ(embedded.visitor, inside) << "an embedded visitor takes the session over";
        embedded.fill_visitor(nullptr);
        EXPECT_EQ(embedded.visitor, nullptr);
    }
    first->release();
    second->release();
}

TEST(Visitors, BindingASessionNothingOwnsFails) {
    RecordingSession unowned;
    stack_if_prototype::inf_object_impl visitor;
    EXPECT_THROW(visitor.bind(unowned), std::bad_weak_ptr);
}

}  // namespace
