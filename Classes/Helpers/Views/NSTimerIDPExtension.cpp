#include "Classes/Helpers/Views/NSTimerIDPExtension.h"

#include "platform/foundation/Timer.h"

namespace {
using BlockHolder = std::shared_ptr<NSTimerIDPExtension::Block>;
}  // namespace

std::shared_ptr<foundation::Timer> NSTimerIDPExtension::scheduledTimerWithTimeInterval(
    foundation::TimeInterval interval, Block block, bool repeats) {
    return foundation::Timer::scheduled(interval, repeats, &NSTimerIDPExtension::jdExecuteSimpleBlock,
                                        std::make_shared<Block>(std::move(block)));
}

std::shared_ptr<foundation::Timer> NSTimerIDPExtension::timerWithTimeInterval(foundation::TimeInterval interval,
                                                                              Block block, bool repeats) {
    return foundation::Timer::create(interval, repeats, &NSTimerIDPExtension::jdExecuteSimpleBlock,
                                     std::make_shared<Block>(std::move(block)));
}

void NSTimerIDPExtension::jdExecuteSimpleBlock(foundation::Timer& timer) {
    const auto* holder = std::any_cast<BlockHolder>(&timer.userInfo());
    if (!holder || !*holder || !**holder) return;
    Block block = **holder;
    if (!timer.repeats()) **holder = nullptr;
    block();
}
