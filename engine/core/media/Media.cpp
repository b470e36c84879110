#include "engine/core/media/Media.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/media/MediaPayloadBufferPool.h"

namespace logic::base {

namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kMediaLog{"logic::basic::Media"};
constexpr core::common::LogScope kChannelIdLog{"logic::rtlstream::Media"};

}  // namespace

Media::~Media() = default;

const char* Media::LabelOf(uint32_t id) {
    if (id < 64) return "video";
    if (id < 128) return "audio";
    if (id < 192) return "control";
    if (id < 256) return "unknown";
    return "other";
}

void Media::setChannels(uint32_t count, const uint32_t* ids) {
    ids_.assign(ids, ids + count);
    kMediaLog(kLogInfo, "Media has %d channels", static_cast<int>(count));
}

void Media::setSubStreamCnt(uint32_t count) {
    if (!isSubStreamSupported())
        kMediaLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "setSubStreamCnt", __LINE__);
    kMediaLog(kLogInfo, "Media has %d sub streams", static_cast<int>(count));
}

void Media::updateMeta(uint32_t index, const uint8_t* /*data*/, size_t length) {
    if (!CheckChannelIndex(index)) return;
    const uint32_t id = ids_[index];
    kMediaLog(kLogInfo, "Media %s channel %d has been set (%d) bytes", LabelOf(id), static_cast<int>(id),
              static_cast<int>(length));
}

void Media::updateMeta(const uint8_t* /*data*/, size_t length) {
    kMediaLog(kLogInfo, "Media metadata has been set (%d) bytes", static_cast<int>(length));
}

SharedPayloadBuffer Media::assignPayLoadBuf() {
    MediaPayloadBufferPool_* pool = isMultiThreaded()
                                        ? static_cast<MediaPayloadBufferPool_*>(MediaPayloadBufferPoolMT::Instance())
                                        : static_cast<MediaPayloadBufferPool_*>(MediaPayloadBufferPool::Instance());
    // Before start-up made the pools (tools and tests) a buffer is plain.
    if (pool == nullptr) return std::make_shared<MediaPayloadBuffer>();
    return pool->Take();
}

void Media::pushPayload(const uint8_t* /*data*/, size_t /*length*/, uint32_t index, uint32_t /*timestamp*/,
                        int32_t /*subStream*/) {
    CheckChannelIndex(index);
}

void Media::pushPayload(const SharedPayloadBuffer& buffer, uint32_t index, uint32_t timestamp, int32_t subStream) {
    pushPayload(buffer->data(), buffer->size(), index, timestamp, subStream);
}

void Media::onQualityWarning(const QualityWarning* /*warning*/) { kMediaLog(kLogInfo, "Media get quality warning"); }

bool Media::CheckChannelIndex(uint32_t index) const {
    if (index < ids_.size()) return true;
    kChannelIdLog(kLogError, "Invalidd chn id: %d", static_cast<int>(index));
    return false;
}

}  // namespace logic::base
