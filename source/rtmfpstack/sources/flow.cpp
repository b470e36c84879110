#include "Flow.h"

#include <glog/logging.h>

namespace rtmfplib {

Flow::Flow(std::int32_t direction, const flow_params& params, const impl::clock_source& clock)
    : clock_(clock),
      created_ns_(clock.now_ns()),
      direction_(direction),
      sid_(params.sid),
      flow_id_(params.flow_id),
      associated_flow_id_(params.associated_flow_id),
      metadata_kind_(params.metadata_kind ? *params.metadata_kind : metadata_none),
      slot_(params.slot),
      stream_index_(params.stream_index) {}

std::int64_t Flow::timer_remaining_ms() const { return (timer_ns_.load() - (clock_.now_ns() - created_ns_)) / 1000000; }

void Flow::start_timer(std::int64_t ms) { timer_ns_.store(clock_.now_ns() - created_ns_ + ms * 1000000); }

namespace impl {

std::uint32_t hosting_ticket::take_hosting() {
    const std::uint32_t kind = timer_key::side_bit(direction_);
    if (hosted_) LOG(ERROR) << "Flows (" << kind << ") duplicate hosting ";
    hosted_ = true;
    const std::uint32_t generation = generation_.fetch_add(timer_key::generation_step) + timer_key::generation_step;
    return kind | generation;
}

}  // namespace impl
}  // namespace rtmfplib
