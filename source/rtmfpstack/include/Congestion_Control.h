#pragma once
#include <cstdint>

namespace rtmfplib {

// How many packets a session's send flows may put on the network before
// more acknowledgements arrive. All counts are packets.
class Congestion_Control {
public:
    virtual ~Congestion_Control() = default;
    virtual int kind() const = 0;
    virtual bool can_send(std::uint32_t n) const = 0;
    virtual std::uint32_t credit() const = 0;
    virtual void reset() = 0;
    // Takes n packets from the credit (never below 0); returns what is left.
    virtual std::uint32_t consume(std::uint32_t n) = 0;
    virtual void refill_all() = 0;
    virtual void refill(std::uint32_t n) = 0;
    virtual void on_ack() = 0;
    virtual void on_loss() = 0;
    virtual void on_timeout() = 0;
    virtual void on_congestion() = 0;
};

namespace impl::ccc {

// A packet-counting window: doubling below the threshold, growing by two
// above it up to 256, divided by 1.414 on a loss, back to one packet after a
// retransmission time-out.
class v1 final : public Congestion_Control {
public:
    static constexpr std::uint32_t largest_window = 256;

    v1() { v1::reset(); }

    int kind() const override { return 0; }
    bool can_send(std::uint32_t n) const override { return credit_ >= n; }
    std::uint32_t credit() const override { return credit_; }
    void reset() override;
    std::uint32_t consume(std::uint32_t n) override;
    void refill_all() override { refill(largest_window); }
    void refill(std::uint32_t n) override;
    void on_ack() override;
    void on_loss() override;
    void on_timeout() override;
    void on_congestion() override { on_loss(); }

    std::uint32_t window() const { return window_; }
    std::uint32_t threshold() const { return threshold_; }

private:
    std::uint32_t window_ = 1;
    std::uint32_t credit_ = 1;
    std::uint32_t threshold_ = 128;
};

}  // namespace impl::ccc
}  // namespace rtmfplib
