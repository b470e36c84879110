#include "engine/protocol/rtmfp/RtmfpStackCore.h"

#include <exception>
#include <mutex>

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"
#include "rtmfpstack.h"

namespace protocol::rtmfp {

namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kRtmfpStackCoreLog{"protocol::rtmfp::RtmfpStackCore"};

std::mutex holderLock;
std::weak_ptr<RtmfpStackHolder> currentHolder;

rtmfplib::rtmfpstack* CreateShippedStack() {
    std::uint32_t version = 1, generation = 1, mode = 0;
    return rtmfplib::create_rtmfpstack(&version, &generation, &mode);
}

core::common::Log* EngineLog() { return core::common::Log::Instance(); }

}  // namespace

std::shared_ptr<RtmfpStackHolder> RtmfpStackCore::instance(boost::asio::io_context& ioService) {
    return instance(ioService, CreateShippedStack);
}

std::shared_ptr<RtmfpStackHolder> RtmfpStackCore::instance(boost::asio::io_context& ioService,
                                                           const StackFactory& create) {
    if (auto alive = currentHolder.lock()) return alive;
    std::lock_guard<std::mutex> lock(holderLock);
    if (auto alive = currentHolder.lock()) return alive;
    auto core = std::make_shared<RtmfpStackCore>(ioService, create);
    auto holder = std::make_shared<RtmfpStackHolder>(core);
    currentHolder = holder;
    // Without a stack there is nothing to poll: the managers see the missing
    // stack and give the holder up.
    if (core->stack()) core->poll(0);
    return holder;
}

RtmfpStackCore::RtmfpStackCore(boost::asio::io_context& ioService, const StackFactory& create)
    : ioService_(ioService), timer_(ioService) {
    rtmfplib::set_log_sink(this);
    stack_ = create ? create() : nullptr;
    if (!stack_) kRtmfpStackCoreLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "RtmfpStackCore", __LINE__);
}

RtmfpStackCore::~RtmfpStackCore() {
    if (stack_) rtmfplib::destroy_rtmfpstack(stack_);
    rtmfplib::remove_log_sink(this);
}

void RtmfpStackCore::poll(int index) {
    if (!stack_) return;
    std::uint32_t error = 0;
    std::uint32_t done = 0;
    try {
        done = stack_->poll(&error);
    } catch (const std::exception& failure) {
        // A failure inside the stack costs this pass only: the engine
        // thread, and every other channel on it, goes on.
        if (EngineLog()) EngineLog()->Error("protocol::rtmfp::RtmfpStackCore poll failed: %s", failure.what());
    } catch (...) {
        if (EngineLog()) EngineLog()->Error("protocol::rtmfp::RtmfpStackCore poll failed");
    }
    if (error != 0 && stack_->is_stopped()) return;
    if (done != 0)
        schedule(0, 0);
    else
        schedule(kIdleWaitMs[index], index < 4 ? index + 1 : 4);
}

// Every pending pass holds the core, so it lives exactly as long as polling
// goes on: once the last holder has stopped the stack, the next pass sees
// the stop and schedules none, and the core goes with it (after the pass,
// never inside a poll of the stack it owns).
void RtmfpStackCore::schedule(std::int64_t waitMs, int nextIndex) {
    if (waitMs == 0) {
        foundation::post(ioService_, [self = shared_from_this(), nextIndex] { self->poll(nextIndex); });
        return;
    }
    timer_.ArmFor(*this, waitMs, [self = shared_from_this(), nextIndex](RtmfpStackCore&) { self->poll(nextIndex); });
}

void RtmfpStackCore::on_log(std::uint32_t level, const char* text, std::int32_t length) {
    core::common::Log* log = EngineLog();
    if (!log) return;
    if (level <= 3)
        log->Trace("protocol::rtmfp::rtmfpstack::%.*s", static_cast<int>(length), text);
    else if (level == 4)
        log->Fatal("protocol::rtmfp::rtmfpstack::%.*s", static_cast<int>(length), text);
}

RtmfpStackHolder::~RtmfpStackHolder() {
    if (core_->stack()) core_->stack()->stop();
}

}  // namespace protocol::rtmfp
