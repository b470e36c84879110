#include "engine/protocol/rtmfp/Session.h"

#include <algorithm>
#include <limits>
#include <sstream>

#include "amf_io.h"
#include "amfvalues.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/media/Media.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/base/StreamDataBatch.h"
#include "engine/protocol/base/StreamStatusReport.h"
#include "engine/protocol/rtmfp/AmfFields.h"
#include "engine/protocol/rtmfp/Manager.h"
#include "engine/protocol/rtmfp/ManagerImpl.h"
#include "peer_statistics.h"
#include "peer_stream.h"

namespace protocol::rtmfp {

using namespace core::common::log_names;
using core::common::LogSite;
using rtmfplib::amf::amf_array;
using rtmfplib::amf::amf_byte_array;
using rtmfplib::amf::amf_object;
using rtmfplib::amf::amf_type_base;
using rtmfplib::amf::amf_value_pool;

namespace {

constexpr LogScope kSessionLog{"protocol::rtmfp::Session"};
constexpr LogScope kPeerFilterLog{"protocol::rtmfp::ManagerImpl"};
// Texts one of which an acceptable peer's client type contains.
constexpr const char* kAcceptedClientTypes[] = {"PC", "RVN"};
// Items read from one list of a peer's message; a message cannot hold more
// items than bytes, this only spares the loops a hostile length.
constexpr size_t kMaxListItems = 65536;

const char* PieceTypeText(int32_t type) { return type == 0 ? "TN" : "PN"; }

}  // namespace

// --- invokers -------------------------------------------------------------

Session::Invoker::Invoker(Session& session) : session_(session) {}

Session::Invoker::~Invoker() = default;

amf_type_base* Session::Invoker::assign_param(unsigned index, amf_value_pool* pool) {
    if (index != 0 || pool == nullptr) {
        session_.LogOperationFailure("assign_param");
        return nullptr;
    }
    parameter_ = std::make_unique<amf_object>(*pool, false);
    return parameter_.get();
}

bool Session::Invoker::CheckCall(unsigned count) {
    if (count != 1) session_.LogOperationFailure("f");
    if (!parameter_ || parameter_->index == -1) return false;
    if (!handler) {
        session_.LogOperationFailure("f");
        return false;
    }
    return true;
}

Session::Invoker_Pipeproc::Invoker_Pipeproc(Session& session) : Invoker(session), pool_(amf_value_pool::create()) {}

Session::Invoker_Pipeproc::~Invoker_Pipeproc() = default;

void Session::Invoker_Pipeproc::f(unsigned count, amf_type_base** values) {
    if (!CheckCall(count)) return;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!GetAmfBytes(*parameter_, "data", data, size)) {
        kSessionLog(kLogTrace, "Decoding calling parameters fail: invalid param");
        return;
    }
    pool_->clear();
    amf_object inner(*pool_, false);
    rtmfplib::amf::amf_reader reader(data, data + size);
    reader.set_version(3);
    reader.read(inner);
    if (inner.index == -1) {
        kSessionLog(kLogTrace, "Decoding calling parameters fail: invalid param");
        return;
    }
    handler(inner);
}

void Session::Invoker_Streamproc::f(unsigned count, amf_type_base** values) {
    if (!CheckCall(count)) return;
    handler(*parameter_);
}

// --- life cycle -------------------------------------------------------------

Session::Session(Manager& manager, rtmfplib_client::peer_stream2* stream)
    : base::Session(&manager, PeerIdToHex(PeerIdFromBytes(stream->peer_id()))),
      owner_(manager),
      stream_(rtmfplib_client::to_peer_stream2(stream)),
      peerId_(PeerIdFromBytes(stream->peer_id())),
      timer_(manager.ioService),
      outerPool_(amf_value_pool::create()),
      innerPool_(amf_value_pool::create()),
      pipeInvoker_(*this),
      streamInvoker_(*this) {
    rtmfplib_client::peer_statistics* statistics = stream_->statistics();
    const char* address = statistics ? statistics->peer_address() : nullptr;
    addressText = address && *address ? address : "Unknown";
}

Session::~Session() {
    timer_.Cancel();
    if (stream_ != nullptr) DetachStream();
}

void Session::LogOperationFailure(const char* operation, uint32_t line) const {
    kSessionLog(LogSite(kLogError, line), "ErrorDetect::Operation failed @%s:%d", operation, static_cast<int>(line));
}

const char* Session::ChannelId() const { return owner_.ChannelId(); }

bool Session::Open() {
    if (opened) {
        LogOperationFailure("open");
        return false;
    }
    stream_->set_raw_handler(this);
    pipeInvoker_.handler = [this](amf_object& inner) { on_pipeprocess(inner); };
    stream_->register_handler(kPipeCall, &pipeInvoker_);
    streamInvoker_.handler = [this](amf_object& command) { on_stream_control(command); };
    stream_->register_handler(kStreamCall, &streamInvoker_);
    kSessionLog(kLogInfo, "Peer ([%s],addr:%s) opened, channel(%s)", remoteId.c_str(), addressText.c_str(),
                ChannelId());
    sendIdle_ = 1;
    on_tick();
    return base::Session::Open();
}

bool Session::Close() {
    if (!opened) {
        LogOperationFailure("close");
        return false;
    }
    kSessionLog(kLogInfo, "Peer [%s] closed", remoteId.c_str());
    const auto keep = shared_from_this();
    if (stream_ != nullptr) {
        if (owner_.impl) owner_.impl->close_peer(peerId_, this);
        DetachStream();
    }
    return base::Session::Close();
}

void Session::DetachStream() {
    rtmfplib_client::peer_stream2* stream = stream_;
    stream_ = nullptr;
    if (stream == nullptr) return;
    stream->close(0);
    stream->release();
}

void Session::OnTimer(int32_t timerId, base::Timer*, int error) {
    if (timerId == kTickTimerId) on_tick();
}

void Session::ArmTick() { ScheduleTimer(kTickTimerId, timer_, kTickInterval); }

void Session::on_tick() {
    if (!IsConnected()) return;
    if (++idleTicks_ > kMaxIdleTicks) {
        kSessionLog(kLogInfo, "Peer ([%s]) has been time out", remoteId.c_str());
        const auto keep = shared_from_this();
        Close();
        if (!peerClientType_.empty() && manager->listener) manager->listener->onProtocolSessionClose(this);
        return;
    }
    if (sendIdle_ != 0) {
        SendHello();
    } else {
        sendIdle_ = 1;
    }
    ArmTick();
}

// --- sending "pipeprocess" ------------------------------------------------

amf_object Session::NewInnerObject() {
    innerPool_->clear();
    return amf_object(*innerPool_, true);
}

void Session::SendHello() {
    amf_object inner = NewInnerObject();
    put_hello(inner);
    send_pipeprocess(inner);
}

void Session::send_pipeprocess(amf_object& inner) {
    try {
        std::stringbuf encoded;
        rtmfplib::amf::amf_writer writer(encoded);
        writer.set_version(3);
        writer.write(inner);
        encodedInner_ = encoded.str();
        outerPool_->clear();
        amf_byte_array data(*outerPool_, true);
        data.assign(reinterpret_cast<const uint8_t*>(encodedInner_.data()),
                    static_cast<uint32_t>(encodedInner_.size()));
        amf_object outer(*outerPool_, true);
        outer.set_string("name", "1.1.1.1");
        outer.set_reference("data", data);
        outer.set_undefined("type");
        const amf_type_base* values[] = {&outer};
        stream_->send(kPipeCall, 1, values);
    } catch (const rtmfplib::amf::amf_fail_base& error) {
        kSessionLog(kLogError, "Peer ([%s]) message encoding failed: %s", remoteId.c_str(), error.what());
    }
    sendIdle_ = 0;
}

void Session::put_hello(amf_object& inner) {
    const core::supernode::Context& context = owner_.context();
    const auto& settings = context.GetSettings();
    inner.set_string("clientType", settings.deviceType + "/" + settings.moduleVersion);
    inner.set_string("playType", core::common::ToUpper(settings.playType));
    inner.set_int("birthTime", 0);
}

void Session::put_ranges(amf_object& inner, const base::Message& message) {
    if (message.ranges.empty()) {
        inner.set_null("TNList");
        inner.set_null("PNList");
        return;
    }
    amf_array lists[2] = {amf_array(*innerPool_, true), amf_array(*innerPool_, true)};
    uint32_t counts[2] = {0, 0};
    for (const base::Message::Range& range : message.ranges) {
        if (range.pieceType != 0 && range.pieceType != 1) continue;
        amf_object item(*innerPool_, true);
        if (PutAmfNumber(item, "start", range.start) &&
            PutAmfNumber(item, "end", range.start + static_cast<int64_t>(range.count) - 1)) {
            lists[range.pieceType].set_reference(counts[range.pieceType]++, item);
        }
    }
    const char* names[2] = {"TNList", "PNList"};
    for (int type = 0; type < 2; ++type) {
        if (counts[type] == 0) {
            inner.set_null(names[type]);
        } else {
            inner.set_reference(names[type], lists[type]);
        }
    }
}

void Session::put_requests(amf_object& inner, const base::Message& message) {
    if (message.requests.empty()) {
        inner.set_null("requetData");
        return;
    }
    amf_array items(*innerPool_, true);
    uint32_t count = 0;
    for (const base::Message::Request& request : message.requests) {
        if (request.pieceType != 0 && request.pieceType != 1) continue;
        amf_object item(*innerPool_, true);
        item.set_string("type", PieceTypeText(request.pieceType));
        item.set_string("key", core::common::FormatString("%ld", static_cast<long>(request.pieceId)));
        item.set_string("checksum", core::common::FormatString("%u", request.checksum));
        items.set_reference(count++, item);
    }
    if (count == 0) {
        inner.set_null("requetData");
    } else {
        inner.set_reference("requetData", items);
    }
    kSessionLog(kLogTrace, "Peer ([%s]) send %d request items", remoteId.c_str(), static_cast<int>(count));
}

void Session::put_responses(amf_object& inner, const base::Message& message) {
    if (message.responses.empty()) {
        inner.set_null("sendData");
        return;
    }
    amf_array items(*innerPool_, true);
    uint32_t count = 0;
    for (const base::Message::Response& response : message.responses) {
        if (response.pieceType != 0 && response.pieceType != 1) continue;
        amf_object item(*innerPool_, true);
        item.set_string("type", PieceTypeText(response.pieceType));
        item.set_string("key", core::common::FormatString("%ld", static_cast<long>(response.pieceId)));
        if (response.data.empty()) {
            item.set_null("data");
        } else {
            amf_byte_array data(*innerPool_, true);
            data.assign(reinterpret_cast<const uint8_t*>(response.data.data()),
                        static_cast<uint32_t>(response.data.size()));
            item.set_reference("data", data);
        }
        items.set_reference(count++, item);
    }
    if (count == 0) {
        inner.set_null("sendData");
    } else {
        inner.set_reference("sendData", items);
    }
    kSessionLog(kLogTrace, "Peer ([%s]) send %d response items", remoteId.c_str(), static_cast<int>(count));
}

bool Session::SendMessage(const base::Message& message) {
    if (stream_ == nullptr) return false;
    amf_object inner = NewInnerObject();
    put_hello(inner);
    put_ranges(inner, message);
    put_requests(inner, message);
    put_responses(inner, message);
    inner.set_null("CDNTaskPieceList");
    inner.set_null("peerListArr");
    send_pipeprocess(inner);
    return true;
}

// --- receiving "pipeprocess" ------------------------------------------------

void Session::on_pipeprocess(amf_object& inner) {
    if (peerClientType_.empty()) {
        read_hello(inner);
        const auto keep = shared_from_this();
        if (!AcceptPeer()) {
            kPeerFilterLog(kLogInfo, "Drop an peer [%s] for filtered type: %s", remoteId.c_str(),
                           peerClientType_.c_str());
            Close();
            return;
        }
        if (!owner_.impl || !owner_.impl->pin_peer(peerId_)) {
            Close();
            return;
        }
    }
    messageHasContent_ = false;
    read_ranges(inner);
    read_requests(inner);
    read_responses(inner);
    read_peer_list(inner);
    idleTicks_ = 0;
    if (messageHasContent_) {
        if (manager->listener) manager->listener->onProtocolSessionMessage(this, received_);
        received_.responses.clear();
        received_.requests.clear();
    }
}

void Session::read_hello(const amf_object& inner) {
    if (!GetAmfString(inner, "clientType", peerClientType_) || peerClientType_.empty()) peerClientType_ = "UN_DEF";
    std::string version;
    if (GetAmfString(inner, "version", version) && !version.empty()) peerClientType_ += "/" + version;
    GetAmfString(inner, "playType", peerPlayType_);
    const int64_t birth = GetAmfNumber(inner, "birthTime");
    if (birth > 0) birthTime_ = static_cast<uint32_t>(birth);
    terminalDescription = peerClientType_;
    name = peerClientType_ + "." + peerPlayType_;
}

bool Session::AcceptPeer() {
    return std::any_of(std::begin(kAcceptedClientTypes), std::end(kAcceptedClientTypes),
                       [this](const char* text) { return peerClientType_.find(text) != std::string::npos; });
}

void Session::read_ranges(const amf_object& inner) {
    amf_array lists[2] = {amf_array(*inner.pool, false), amf_array(*inner.pool, false)};
    const bool present[2] = {GetAmfArray(inner, "TNList", lists[0]), GetAmfArray(inner, "PNList", lists[1])};
    if (!present[0] && !present[1]) return;
    auto& ranges = received_.ranges;
    ranges.erase(std::remove_if(ranges.begin(), ranges.end(),
                                [&present](const base::Message::Range& range) {
                                    return range.pieceType >= 0 && range.pieceType < 2 && present[range.pieceType];
                                }),
                 ranges.end());
    for (int32_t type = 0; type < 2; ++type) {
        if (!present[type]) continue;
        for (uint32_t i : AmfElementIndexes(lists[type], kMaxListItems)) {
            amf_object item(*inner.pool, false);
            if (!GetAmfObjectAt(lists[type], i, item)) continue;
            const int64_t start = GetAmfNumber(item, "start");
            const int64_t end = GetAmfNumber(item, "end");
            // A count must fit the range record; a longer claim is no range.
            if (start < 0 || end < start || end - start >= std::numeric_limits<int32_t>::max()) continue;
            base::Message::Range range;
            range.pieceType = type;
            range.count = static_cast<int32_t>(end - start + 1);
            range.start = start;
            ranges.push_back(range);
        }
    }
    messageHasContent_ = true;
}

bool Session::ChannelHasPiece(int32_t pieceType, int64_t key) const {
    return owner_.meta().FindSegmentIndexByPieceId(pieceType, key) >= 0;
}

template <typename Item, typename Fill>
static void ReadPieceItems(const amf_object& inner, const char* listName, const Fill& fill, std::vector<Item>& out,
                           const std::function<bool(int32_t, int64_t)>& known) {
    amf_array list(*inner.pool, false);
    GetAmfArray(inner, listName, list);
    for (uint32_t i : AmfElementIndexes(list, kMaxListItems)) {
        amf_object item(*inner.pool, false);
        if (!GetAmfObjectAt(list, i, item)) continue;
        std::string text;
        GetAmfString(item, "type", text);
        const int32_t type = PieceTypeFromText(text);
        text.clear();
        GetAmfString(item, "key", text);
        const int64_t key = core::common::ToInt64(text, -1);
        if (type < 0 || key < 0 || !known(type, key)) continue;
        Item entry;
        entry.pieceType = type;
        entry.pieceId = key;
        fill(item, entry);
        out.push_back(std::move(entry));
    }
}

void Session::read_requests(const amf_object& inner) {
    amf_array list(*inner.pool, false);
    if (!GetAmfArray(inner, "requetData", list)) return;
    messageHasContent_ = true;
    received_.requests.clear();
    ReadPieceItems(
        inner, "requetData",
        [](const amf_object& item, base::Message::Request& request) {
            std::string checksum;
            GetAmfString(item, "checksum", checksum);
            request.checksum = core::common::ToUInt(checksum, 0);
        },
        received_.requests, [this](int32_t type, int64_t key) { return ChannelHasPiece(type, key); });
    kSessionLog(kLogTrace, "Peer ([%s]) receive %d request items", remoteId.c_str(),
                static_cast<int>(received_.requests.size()));
}

void Session::read_responses(const amf_object& inner) {
    amf_array list(*inner.pool, false);
    if (!GetAmfArray(inner, "sendData", list)) return;
    messageHasContent_ = true;
    received_.responses.clear();
    ReadPieceItems(
        inner, "sendData",
        [](const amf_object& item, base::Message::Response& response) {
            const uint8_t* data = nullptr;
            uint32_t size = 0;
            if (GetAmfBytes(item, "data", data, size) && size > 0) {
                response.data.assign(reinterpret_cast<const char*>(data), size);
            }
        },
        received_.responses, [this](int32_t type, int64_t key) { return ChannelHasPiece(type, key); });
    kSessionLog(kLogTrace, "Peer ([%s]) receive %d response items", remoteId.c_str(),
                static_cast<int>(received_.responses.size()));
}

void Session::read_peer_list(const amf_object& inner) {
    amf_array list(*inner.pool, false);
    if (!GetAmfArray(inner, "peerListArr", list) || !owner_.impl) return;
    for (uint32_t i : AmfElementIndexes(list, owner_.impl->PeerListLimit())) {
        std::string id;
        if (GetAmfStringAt(list, i, id) && !id.empty()) owner_.impl->add_peer_id(id);
    }
}

// --- real-time stream ----------------------------------------------------------

bool Session::SendData(const base::StreamDataBatch& batch) {
    if (stream_ == nullptr) return false;
    for (const base::StreamDataBatch::Frame& frame : batch.frames) {
        stream_->send_raw(frame.timestamp, static_cast<uint8_t>(frame.messageType), frame.length, frame.data);
    }
    sendIdle_ = 0;
    return true;
}

void Session::AttachMedia(logic::base::Media* media) {
    targetMedia_ = media;
    if (media == nullptr) return;
    for (uint32_t i = 0; i < media->getChannelCount(); ++i) {
        const uint32_t type = media->getChannelId(i);
        if (logic::base::Media::IsVideoId(type)) videoSubstream_ = i;
        if (logic::base::Media::IsAudioId(type)) audioSubstream_ = i;
    }
}

void Session::SendStreamControl(amf_object& command) {
    const amf_type_base* values[] = {&command};
    stream_->send(kStreamCall, 1, values);
}

bool Session::SendStreamCommand(const base::StreamCommand& command) {
    if (stream_ == nullptr) return false;
    outerPool_->clear();
    amf_object control(*outerPool_, true);
    switch (command.type) {
        case 0:
            control.set_string("method", "hello");
            control.set_int("substream", static_cast<int32_t>(command.substream));
            control.set_bool("avaiable", command.flag != 0);
            break;
        case 1:
            streaming_ = true;
            control.set_string("method", "request");
            control.set_int("timestamp", static_cast<int32_t>(command.timestamp));
            AttachMedia(command.media);
            break;
        case 2: AttachMedia(command.media); return true;
        case 3:
        case 4:
            streaming_ = false;
            control.set_string("method", "stop");
            break;
        case 5: control.set_string("method", "thumb"); break;
        default: LogOperationFailure("SendStreamCommand"); return false;
    }
    SendStreamControl(control);
    return true;
}

void Session::on_stream_control(amf_object& command) {
    std::string method;
    GetAmfString(command, "method", method);
    if (method.empty()) {
        kSessionLog(kLogError, "Invalid stream control method: empty");
        return;
    }
    base::StreamStatusReport report;
    if (method == "hello") {
        report.status = command.get_bool("avaiable", false) ? base::StreamStatusReport::kAvailable
                                                            : base::StreamStatusReport::kPending;
        report.subStream = static_cast<uint32_t>(command.get_int("substream", 65535));
        substreamId_ = report.subStream;
    } else if (method == "request") {
        report.status = base::StreamStatusReport::kRequesting;
        report.timestamp = static_cast<uint32_t>(command.get_int("timestamp", 0));
    } else if (method == "stop") {
        report.status = base::StreamStatusReport::kGivenUp;
    } else if (method == "thumb") {
        report.status = base::StreamStatusReport::kThumb;
    } else {
        kSessionLog(kLogError, "Invalid stream control method: %s", method.c_str());
        return;
    }
    if (manager->listener) manager->listener->onProtocolSessionStreamStatus(this, report);
}

void Session::on_raw_message(uint32_t timestamp, uint8_t type, uint32_t length, const uint8_t* data) {
    if (!streaming_ || targetMedia_ == nullptr) return;
    logic::base::SharedPayloadBuffer payload = targetMedia_->assignPayLoadBuf();
    payload->assign(data, data + length);
    targetMedia_->pushPayload(payload, type == 9 ? videoSubstream_ : audioSubstream_, timestamp,
                              static_cast<int32_t>(substreamId_));
    idleTicks_ = 0;
}

}  // namespace protocol::rtmfp
