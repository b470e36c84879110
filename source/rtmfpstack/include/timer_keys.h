#pragma once
#include <cstdint>

// The keys under which a session's flows wait in the flow timer stages. One
// word holds them all:
// - bit 0 is 1 for the receive side and 0 for the send side;
// - a lingering flow's entry has its slot in the bits above bit 0;
// - a flow set's retransmission or acknowledgement entry has a generation in
//   the upper 16 bits and bits 1 to 15 clear: each new entry steps the
//   generation, which makes every older entry stale;
// - the send side's pace wake-up is bit 1 alone, which no set entry has.
// Linger entries and set entries go to different stages, so a slot number
// never meets a generation.
namespace rtmfplib::impl::timer_key {

constexpr std::uint32_t receive_bit = 1;
constexpr std::uint32_t slot_shift = 1;
constexpr std::uint32_t generation_shift = 16;
constexpr std::uint32_t generation_step = std::uint32_t{1} << generation_shift;
constexpr std::uint32_t pace = 2;

// direction: 1 for a send flow, 0 for a receive flow.
constexpr std::uint32_t side_bit(std::int32_t direction) { return direction == 1 ? 0 : receive_bit; }
constexpr std::uint32_t for_flow(std::int32_t direction, std::uint32_t slot) {
    return side_bit(direction) | (slot << slot_shift);
}
constexpr bool is_receive(std::uint32_t key) { return (key & receive_bit) != 0; }
constexpr std::uint32_t slot_of(std::uint32_t key) { return key >> slot_shift; }
constexpr bool same_generation(std::uint32_t a, std::uint32_t b) {
    return (a >> generation_shift) == (b >> generation_shift);
}

}  // namespace rtmfplib::impl::timer_key
