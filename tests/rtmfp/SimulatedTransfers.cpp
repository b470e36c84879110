#include "tests/rtmfp/SimulatedTransfers.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "tests/rtmfp/FlowEnd.h"
#include "tests/rtmfp/Rfc5681Flow.h"

namespace rtmfptest::simulated {

namespace {

constexpr std::uint32_t message_size = 200000;
// The size of our datagrams, which the RFC 5681 sender's packets take.
constexpr std::uint32_t packet_size = 1280;
// Long enough for any transfer here; a stuck one fails on its figures.
constexpr std::int64_t longest_ms = 600000;

// A path with its far end, for one sender and its receiver.
class OneWay {
public:
    OneWay(EventClock& clock, const Path& path, Hop deliver)
        : path_(path),
          data_(clock, path.rate, path.link_queue, path.each_way_ms * ms),
          acks_(clock, 0, 0, path.each_way_ms * ms),
          socket_(clock, path.far_queue, path.reader, std::move(deliver)) {}

    Hop data_hop() {
        return data_.toward([this](Datagram&& d) { socket_.arrive(std::move(d)); });
    }
    Hop ack_hop(Hop deliver) { return acks_.toward(std::move(deliver)); }

    // Runs until done(), tracing the window.
    Transfer run(EventClock& clock, const std::function<bool()>& done, const std::function<std::uint32_t()>& window) {
        Transfer t;
        const std::int64_t start = clock.now_ns();
        std::function<void()> trace = [&] {
            t.window_trace.push_back(window());
            clock.after(trace_ms * ms, trace);
        };
        trace();
        clock.run_until(done, start + longest_ms * ms);
        const std::int64_t took = clock.now_ns() - start;
        t.seconds = took / 1e9;
        t.far_end_drops = socket_.dropped();
        t.link_drops = data_.dropped(0);
        t.stalls = path_.reader.stall_every_ns ? took / path_.reader.stall_every_ns : 0;
        t.largest_window = *std::max_element(t.window_trace.begin(), t.window_trace.end());
        return t;
    }

private:
    const Path path_;
    LinkLane data_;
    LinkLane acks_;
    FarEndSocket socket_;
};

}  // namespace

Transfer ours_through(const Path& path, std::uint64_t bytes) {
    EventClock clock;
    FlowEnd sender(clock, true, 0);
    FlowEnd receiver(clock, false, 0);
    OneWay way(clock, path, [&](Datagram&& d) { receiver.receive(std::move(d)); });
    sender.send = way.data_hop();
    receiver.send = way.ack_hop([&](Datagram&& d) { sender.receive(std::move(d)); });
    sender.write(static_cast<std::uint32_t>(bytes / message_size), message_size);
    return way.run(
        clock, [&] { return sender.written_all(); }, [&] { return sender.window().window(); });
}

Transfer rfc5681_through(const Path& path, std::uint64_t bytes) {
    EventClock clock;
    Rfc5681Flow flow(clock, 0, packet_size);
    OneWay way(clock, path, [&](Datagram&& d) { flow.receive_data(std::move(d)); });
    flow.send_data = way.data_hop();
    flow.send_ack = way.ack_hop([&](Datagram&& d) { flow.receive_ack(std::move(d)); });
    flow.start(bytes / packet_size);
    return way.run(
        clock, [&] { return flow.done(); }, [&] { return flow.window(); });
}

namespace {

// The flows of one comparison on one link.
class SharedLink {
public:
    SharedLink(double rate, std::uint32_t queue, std::int64_t each_way_ms)
        : data(clock, rate, queue, each_way_ms * ms), acks(clock, rate, queue, each_way_ms * ms) {}

    // Adds a flow; returns what starts it.
    std::function<void()> add(sender kind, std::uint64_t bytes) {
        const int tally = static_cast<int>(done_.size());
        if (kind == sender::ours) return add_ours(tally, bytes);
        auto flow = std::make_unique<Rfc5681Flow>(clock, tally, packet_size);
        Rfc5681Flow* f = flow.get();
        f->send_data = data.toward([f](Datagram&& d) { f->receive_data(std::move(d)); });
        f->send_ack = acks.toward([f](Datagram&& d) { f->receive_ack(std::move(d)); });
        done_.push_back([f] { return f->done(); });
        rfc5681_.push_back(std::move(flow));
        return [f, bytes] { f->start(bytes / packet_size); };
    }

    bool any_done() const {
        return std::any_of(done_.begin(), done_.end(), [](const auto& done) { return done(); });
    }

    EventClock clock;
    LinkLane data;
    LinkLane acks;

private:
    std::function<void()> add_ours(int tally, std::uint64_t bytes) {
        auto sender = std::make_unique<FlowEnd>(clock, true, tally);
        auto receiver = std::make_unique<FlowEnd>(clock, false, tally);
        FlowEnd* s = sender.get();
        FlowEnd* r = receiver.get();
        s->send = data.toward([r](Datagram&& d) { r->receive(std::move(d)); });
        r->send = acks.toward([s](Datagram&& d) { s->receive(std::move(d)); });
        done_.push_back([s] { return s->written_all(); });
        ours_.push_back(std::move(sender));
        ours_.push_back(std::move(receiver));
        return [s, bytes] { s->write(static_cast<std::uint32_t>(bytes / message_size), message_size); };
    }

    std::vector<std::unique_ptr<FlowEnd>> ours_;
    std::vector<std::unique_ptr<Rfc5681Flow>> rfc5681_;
    std::vector<std::function<bool()>> done_;
};

// Slow start and the first losses are over by then.
constexpr std::int64_t settle_ms = 2000;

}  // namespace

Sharing share_link(const std::vector<sender>& senders, double rate, std::uint32_t queue, std::int64_t each_way_ms,
                   std::int64_t offset_ms, std::uint64_t bytes) {
    SharedLink link(rate, queue, each_way_ms);
    const std::int64_t start = link.clock.now_ns();
    std::int64_t starts_at = start;
    for (sender kind : senders) {
        link.clock.at(starts_at, link.add(kind, bytes));
        starts_at += offset_ms * ms;
    }
    link.clock.run_until([&] { return link.any_done(); }, start + longest_ms * ms);
    Sharing s;
    std::uint64_t all = 0;
    std::vector<std::uint64_t> carried;
    for (std::size_t i = 0; i < senders.size(); ++i) {
        const int tally = static_cast<int>(i);
        carried.push_back(link.data.carried_between(tally, start + settle_ms * ms, link.clock.now_ns()));
        all += carried.back();
        s.link_drops.push_back(link.data.dropped(tally));
    }
    for (std::uint64_t c : carried) s.shares.push_back(all ? static_cast<double>(c) / all : 0);
    return s;
}

}  // namespace rtmfptest::simulated
