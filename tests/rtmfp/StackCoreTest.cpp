#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include <cstring>
#include <sstream>
#include <thread>

#include "Session.h"
#include "core_stages.h"
#include "stack_if_queues.h"
#include "tests/rtmfp/StackRig.h"

using namespace rtmfplib;
using namespace rtmfptest;
using rtmfplib::stack_core::st::core_options;
using rtmfplib::stack_core::st::v1;

namespace {

int open_sockets() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = readdir(fds)) {
        char target[256] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("socket:", 0) == 0)
            ++count;
    }
    closedir(fds);
    return count;
}

// A UDP socket on a loopback address that takes datagrams and never
// answers.
class SilentPeer {
public:
    explicit SilentPeer(const char* host = "127.0.0.1", std::uint16_t port = 0)
        : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host, &address.sin_addr);
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~SilentPeer() { close(fd_); }

    bool bound() const { return bound_; }
    std::uint16_t port() const { return port_; }
    std::string url() const { return "rtmfp://127.0.0.1:" + std::to_string(port_); }
    bool take_one() {
        char buffer[2048];
        return recv(fd_, buffer, sizeof buffer, 0) > 0;
    }

private:
    int fd_;
    bool bound_ = false;
    std::uint16_t port_ = 0;
};

// A stack over a core on virtual time.
struct VirtualStack {
    explicit VirtualStack(core_options options = {}) {
        core_options o = time.options();
        o.ipv6 = options.ipv6;
        o.exit_deadline_ms = options.exit_deadline_ms;
        core = new v1(o);
        stack = make_stack(core);
    }

    // Runs what is ready until every datagram handed to a socket is sent and
    // a pass finds nothing more to do.
    void settle() {
        for (int idle = 0, i = 0; idle < 3 && i < 10000; ++i) {
            std::uint32_t error = 0;
            const bool worked = stack->poll(&error) != 0 || core->sends_completed() < core->sends_started();
            idle = worked ? 0 : idle + 1;
        }
    }
    // Lets the timers run out one by one until done() or the limit.
    bool advance_until(
        const std::function<bool()>& done, std::int64_t limit_ms, const std::function<void()>& after_each = [] {}) {
        while (!done()) {
            if (time.now_ms() > limit_ms || !time.advance_to_next()) return false;
            settle();
            after_each();
        }
        return true;
    }
    Session* core_session(std::uint32_t id) { return core->collections().by_sid.find(id); }

    VirtualTime time;
    v1* core = nullptr;
    StackPtr stack;
};

TEST(StackCore, ACoreWhoseInitFailedOpensNoSocketAndRunsNothing) {
    const int before = open_sockets();
    {
        v1 core;
        EXPECT_FALSE(core.init(nullptr));
        std::int32_t error = 0;
        EXPECT_EQ(core.poll(error), 0u);
        EXPECT_EQ(error, 0);
        core.exit();
        EXPECT_EQ(open_sockets(), before);
    }
    stack_if_impl::notify_q_impl notifications;
    v1 core;
    EXPECT_TRUE(core.init(&notifications));
    EXPECT_FALSE(core.init(&notifications)) << "a core is wired once";
    EXPECT_EQ(open_sockets(), before);
}

// The stack's exit waits for the closing packets of its open sessions, but
// a packet for an address family the arena has no socket of is never sent:
// the wait ends at its deadline all the same.
TEST(StackCore, DestroyingAStackWithoutIPv6ReturnsWithinItsExitDeadline) {
    RendezvousProcess rendezvous;
    ASSERT_NE(rendezvous.port(), 0) << "the rendezvous did not start";
    core_options options;
    options.ipv6 = false;
    options.exit_deadline_ms = 300;
    VirtualStack s(options);
    EventRecorder events;
    stack_interface_session* server = s.stack->create_session();
    server->set_event_handler(&events);
    ASSERT_EQ(server->connect(rendezvous.url().c_str()), RESULT_OK);
    ASSERT_TRUE(poll_until({s.stack.get()}, [&] { return !events.connected.empty(); }));
    ASSERT_EQ(events.connected, std::vector<std::uint32_t>{0});

    // The far end is now reached over IPv6 only.
    endpoint v6;
    v6.is_ipv6 = 1;
    v6.address[15] = 1;
    v6.port = rendezvous.port();
    s.core_session(server->id())->set_far_endpoint(v6);

    LogRecorder log;
    const auto start = std::chrono::steady_clock::now();
    s.stack.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_EQ(log.containing("Stack exit gives up on 1 datagrams not sent").size(), 1u);
    // The session outlived its stack: it sends nothing any more.
    server->release();
}

TEST(StackCore, AStackThatGoesTellsItsOpenPeersAndItsSessionsOutliveIt) {
    RendezvousProcess rendezvous;
    ASSERT_NE(rendezvous.port(), 0) << "the rendezvous did not start";
    StackPtr stack = make_stack();
    EventRecorder events;
    stack_interface_session* server = stack->create_session();
    server->set_event_handler(&events);
    ASSERT_EQ(server->connect(rendezvous.url().c_str()), RESULT_OK);
    ASSERT_TRUE(poll_until({stack.get()}, [&] { return !events.connected.empty(); }));
    auto peer = rendezvous.line_starting("peer ");
    ASSERT_TRUE(peer);
    const std::string sid = peer->substr(5, peer->find(' ', 5) - 5);

    stack.reset();
    EXPECT_EQ(rendezvous.line_starting("closed "), "closed " + sid) << "the far end heard of the end";
    // The user's session outlived its stack: it neither reaches the core nor
    // hears of anything.
    EXPECT_EQ(server->inner_state(), stack_interface_session::OPEN);
    server->close();
    server->release();
    EXPECT_TRUE(events.closed.empty());
}

TEST(StackTiming, AnUnansweredIHelloIsSentAgainAtDoublingIntervalsAndTheAttemptEndsWith110) {
    SilentPeer silent;
    VirtualStack s;
    EventRecorder events;
    stack_interface_session* session = s.stack->create_session();
    session->set_event_handler(&events);
    ASSERT_EQ(session->connect(silent.url().c_str()), RESULT_OK);

    std::vector<std::int64_t> sent_at;
    auto collect = [&] {
        while (silent.take_one()) sent_at.push_back(s.time.now_ms());
    };
    // The name is resolved on the resolver's thread, in real time.
    ASSERT_TRUE(poll_until({s.stack.get()}, [&] {
        collect();
        return !sent_at.empty();
    }));
    EXPECT_TRUE(s.advance_until([&] { return !events.connected.empty(); }, 200000, collect));
    EXPECT_EQ(sent_at, (std::vector<std::int64_t>{0, 1500, 4500, 10500, 22500, 46500, 94500}));
    EXPECT_EQ(events.connected, std::vector<std::uint32_t>{110});
    EXPECT_EQ(s.time.now_ms(), 95000);
    session->release();
}

// The addresses a name resolves to, in the resolver's order, as the stack
// asks for them.
std::vector<std::string> resolve(const char* name) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(name, "0", &hints, &found) != 0) return addresses;
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ai_family == AF_INET)
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        addresses.push_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

// In a process of its own, where the host name "rtmfp-three" names three
// loopback addresses, a stack on virtual time connects to that name while
// nothing answers. Writes "order a b c" (the resolver's order), then one line
// "<ms> <address>" per IHello, then "end <code>".
void try_three_addresses(FILE* out) {
    const std::string hosts = "/tmp/rtmfp-three-hosts-" + std::to_string(getpid());
    std::ofstream(hosts) << "127.0.0.2 rtmfp-three\n127.0.0.3 rtmfp-three\n127.0.0.4 rtmfp-three\n";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(out, "skip no mount namespace\n");
        std::remove(hosts.c_str());
        return;
    }
    // The mount keeps the file for this process's lookups.
    std::remove(hosts.c_str());
    const auto order = resolve("rtmfp-three");
    std::fprintf(out, "order");
    for (const auto& a : order) std::fprintf(out, " %s", a.c_str());
    std::fprintf(out, "\n");
    std::vector<std::unique_ptr<SilentPeer>> peers;
    peers.push_back(std::make_unique<SilentPeer>(order.at(0).c_str()));
    for (std::size_t i = 1; i < order.size(); ++i)
        peers.push_back(std::make_unique<SilentPeer>(order[i].c_str(), peers[0]->port()));
    VirtualStack s;
    EventRecorder events;
    stack_interface_session* session = s.stack->create_session();
    session->set_event_handler(&events);
    const std::string url = "rtmfp://rtmfp-three:" + std::to_string(peers[0]->port());
    session->connect(url.c_str());
    int sent = 0;
    auto collect = [&] {
        for (std::size_t i = 0; i < peers.size(); ++i)
            while (peers[i]->take_one()) {
                std::fprintf(out, "%lld %s\n", static_cast<long long>(s.time.now_ms()), order[i].c_str());
                ++sent;
            }
    };
    poll_until({s.stack.get()}, [&] {
        collect();
        return sent > 0;
    });
    s.advance_until([&] { return !events.connected.empty(); }, 200000, collect);
    std::fprintf(out, "end %u\n", events.connected.empty() ? 0u : events.connected.front());
    session->release();
}

TEST(StackTiming, ThreeResolvedAddressesAreTriedLastFirstWithTheIntervalDoubledPerRound) {
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(lines[0]);
        FILE* out = fdopen(lines[1], "w");
        try_three_addresses(out);
        std::fclose(out);
        _exit(0);
    }
    close(lines[1]);
    FILE* in = fdopen(lines[0], "r");
    std::vector<std::string> got;
    char line[256];
    while (std::fgets(line, sizeof line, in)) got.emplace_back(line, std::strcspn(line, "\n"));
    std::fclose(in);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_FALSE(got.empty());
    if (got[0].rfind("skip", 0) == 0) GTEST_SKIP() << got[0];
    std::istringstream order_line(got[0]);
    std::string word, a1, a2, a3;
    order_line >> word >> a1 >> a2 >> a3;
    ASSERT_FALSE(a3.empty()) << got[0];
    const std::vector<std::string> want = {"0 " + a3,     "1500 " + a2,  "3000 " + a1,  "4500 " + a3,  "7500 " + a2,
                                           "10500 " + a1, "13500 " + a3, "19500 " + a2, "25500 " + a1, "31500 " + a3,
                                           "43500 " + a2, "55500 " + a1, "67500 " + a3, "91500 " + a2, "end 110"};
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), want);
}

// A stack on virtual time with its server session open to the rendezvous.
class OpenOnVirtualTime : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(rendezvous.port(), 0);
        server = s.stack->create_session();
        server->set_event_handler(&events);
        ASSERT_EQ(server->connect(rendezvous.url().c_str()), RESULT_OK);
        ASSERT_TRUE(poll_until({s.stack.get()}, [&] { return !events.connected.empty(); }));
        ASSERT_EQ(events.connected, std::vector<std::uint32_t>{0});
        auto line = rendezvous.line_starting("peer ");
        ASSERT_TRUE(line);
        std::istringstream(line->substr(5)) >> rendezvous_sid;
        opened_at = s.time.now_ms();
    }
    void TearDown() override {
        if (server) server->release();
    }

    RendezvousProcess rendezvous;
    VirtualStack s;
    EventRecorder events;
    stack_interface_session* server = nullptr;
    std::uint32_t rendezvous_sid = 0;
    std::int64_t opened_at = 0;
};

TEST_F(OpenOnVirtualTime, APingOfTheFarEndComesBackWithItsTwentyBytes) {
    const std::string payload = "000102030405060708090a0b0c0d0e0f10111213";
    rendezvous.command("ping " + std::to_string(rendezvous_sid) + " " + payload);
    std::optional<std::string> pong;
    ASSERT_TRUE(poll_until({s.stack.get()}, [&] {
        pong = rendezvous.line_starting("pong ", std::chrono::milliseconds(1));
        return pong.has_value();
    }));
    EXPECT_EQ(*pong, "pong " + std::to_string(rendezvous_sid) + " " + payload);
}

TEST_F(OpenOnVirtualTime, ASilentFarEndClosesTheSessionWith110AfterTwoMinutes) {
    rendezvous.pause();
    ASSERT_TRUE(s.advance_until([&] { return !events.closed.empty(); }, 300000));
    EXPECT_EQ(events.closed, std::vector<std::uint32_t>{110});
    EXPECT_EQ(s.time.now_ms() - opened_at, 120000);
    rendezvous.resume();
}

TEST_F(OpenOnVirtualTime, AUserCloseAsksAtOnceAndThenEveryFiveSeconds) {
    ASSERT_TRUE(s.advance_until([&] { return s.time.now_ms() >= 30000; }, 40000));
    rendezvous.pause();
    std::vector<std::int64_t> sends;
    std::uint64_t counted = s.core->sends_started();
    auto count = [&] {
        for (; counted < s.core->sends_started(); ++counted) sends.push_back(s.time.now_ms());
    };
    const std::int64_t closed_at = s.time.now_ms();
    server->close();
    s.settle();
    count();
    s.advance_until([&] { return s.time.now_ms() >= closed_at + 30000; }, 80000, count);
    ASSERT_GE(sends.size(), 5u);
    EXPECT_EQ(sends[0], closed_at) << "the first Close Request goes at once";
    for (std::size_t i = 2; i < sends.size(); ++i) EXPECT_EQ(sends[i] - sends[i - 1], 5000) << i;
    EXPECT_TRUE(events.closed.empty()) << "the user closed it: no event";
    rendezvous.resume();
}

TEST_F(OpenOnVirtualTime, AReceivedCloseRequestIsReportedWithZeroAndTheSessionGoesAfterNineteenSeconds) {
    // Asked before the first keepalive Ping, whose late answer would
    // prolong the linger (any packet from the far end does).
    const std::uint64_t sent_before = s.core->sends_started();
    rendezvous.command("close " + std::to_string(rendezvous_sid));
    ASSERT_TRUE(poll_until({s.stack.get()}, [&] { return !events.closed.empty(); }));
    const std::int64_t asked_at = s.time.now_ms();
    EXPECT_EQ(events.closed, std::vector<std::uint32_t>{0});
    EXPECT_EQ(s.core->sends_started(), sent_before + 1) << "the Close Acknowledgement";
    ASSERT_NE(s.core_session(server->id()), nullptr);
    ASSERT_TRUE(s.advance_until([&] { return s.core_session(server->id()) == nullptr; }, 60000));
    EXPECT_GE(s.time.now_ms() - asked_at, 19000);
    EXPECT_LE(s.time.now_ms() - asked_at, 21000);
}

// A drop task names a flow but no message, and no interface operation makes
// one: the core drops nothing and reports nothing, unlike a write. It only
// lets a flow that exists send what it holds.
TEST_F(OpenOnVirtualTime, ADropTaskDropsNothingAndReportsNothing) {
    const std::uint64_t flow = server->new_flow_id();
    Message* message = s.stack->create_message();
    message->resize(3000);
    ASSERT_EQ(server->write_message(flow, message, 1u), RESULT_OK);
    struct target {
        std::uint32_t session_id;
        std::uint64_t flow_id;
    };
    for (const target& t :
         {target{server->id(), flow}, target{server->id(), flow + 100}, target{server->id() + 1000, flow}}) {
        Interface_Task_Queue& tasks = s.core->task_queue();
        stack_if::stacktask_dropmsg* drop = tasks.alloc().alloc_dropmsg();
        drop->session_id = t.session_id;
        drop->flow_id = t.flow_id;
        tasks.push(drop);
    }
    ASSERT_TRUE(poll_until({s.stack.get()}, [&] { return !events.written.empty(); }));
    s.settle();
    using written = std::pair<std::uint64_t, std::uint32_t>;
    EXPECT_EQ(events.written, std::vector<written>{written(flow, 0)});
    EXPECT_TRUE(events.flow_closed.empty());
    EXPECT_TRUE(events.closed.empty());
}

// The steady clock, counting its readings.
class CountingClock : public impl::clock_source {
public:
    std::int64_t now_ns() const override {
        ++readings;
        return impl::clock_source::steady().now_ns();
    }
    mutable std::atomic<std::uint64_t> readings{0};
};

// The packets of one poll share one reading of the clock: while a stream of
// messages goes out and its acknowledgements come in, no poll reads it twice.
TEST(StackCore, APollReadsTheClockOnceWhateverItSendsAndReceives) {
    RendezvousProcess rendezvous;
    ASSERT_NE(rendezvous.port(), 0);
    CountingClock clock;
    core_options options;
    options.clock = &clock;
    v1* core = new v1(options);
    StackPtr stack = make_stack(core);
    EventRecorder events;
    stack_interface_session* server = stack->create_session();
    server->set_event_handler(&events);
    ASSERT_EQ(server->connect(rendezvous.url().c_str()), RESULT_OK);
    ASSERT_TRUE(poll_until({stack.get()}, [&] { return !events.connected.empty(); }));
    const std::uint64_t flow = server->new_flow_id();
    constexpr int messages = 10;
    for (int i = 0; i < messages; ++i) {
        Message* message = stack->create_message();
        message->resize(10000);
        ASSERT_EQ(server->write_message(flow, message, i == 0 ? 1u : 0u), RESULT_OK);
    }
    std::uint64_t most_in_a_poll = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (events.written.size() < messages && std::chrono::steady_clock::now() < give_up) {
        const std::uint64_t before = clock.readings;
        std::uint32_t error = 0;
        if (stack->poll(&error) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        most_in_a_poll = std::max<std::uint64_t>(most_in_a_poll, clock.readings - before);
    }
    ASSERT_EQ(events.written.size(), static_cast<std::size_t>(messages));
    EXPECT_EQ(most_in_a_poll, 1u);
    server->release();
}

}  // namespace
