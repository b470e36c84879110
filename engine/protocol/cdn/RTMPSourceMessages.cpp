#include <algorithm>
#include <map>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/TruncateReal.h"
#include "engine/core/media/Media.h"
#include "engine/protocol/cdn/RTMPSource.h"
#include "engine/protocol/cdn/rtmp/Amf0Marker.h"
#include "engine/protocol/cdn/rtmp/Amf0Reader.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "engine/protocol/cdn/rtmp/ChunkEncoder.h"
#include "engine/protocol/cdn/rtmp/ChunkHeaderParser.h"
#include "engine/protocol/cdn/rtmp/RTMPCodecFail.h"
#include "engine/protocol/cdn/rtmp/RtmpMessage.h"

// The RTMP source's messages: what it sends, the chunk decoding loop and the
// dispatch of what the node sends.
namespace protocol::cdn {
namespace {

using namespace core::common;

constexpr LogScope kRTMPSourceMessagesLog("protocol::cdn::RTMPSource");

enum MessageType : uint8_t {
    kSetChunkSize = 1,
    kAbort = 2,
    kAcknowledgement = 3,
    kUserControl = 4,
    kWindowAcknowledgementSize = 5,
    kSetPeerBandwidth = 6,
    kAudio = 8,
    kVideo = 9,
    kAmf3Data = 15,
    kAmf3SharedObject = 16,
    kAmf3Command = 17,
    kAmf0Data = 18,
    kAmf0SharedObject = 19,
    kAmf0Command = 20,
    kAggregate = 22,
};

enum ChunkStreamIds : uint32_t { kControlChunkStream = 2, kCommandChunkStream = 3, kStreamChunkStream = 8 };

enum UserControlEvent : uint16_t {
    kPingRequest = 6,
    kPingResponse = 7,
    kSubStreamRange = 70,
    kSubStreamMask = 71,
    kOriginalTimestampDelta = 72,
};

constexpr uint32_t kMaxSubStreamChunkStreamId = 63;
constexpr uint32_t kMaxSubStreamSpan = 31;

uint32_t ReadBigEndian32(const uint8_t* at) {
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

uint16_t ReadBigEndian16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The first segment of a path "/app/..." ("" for "/name").
std::string AppOf(const std::string& path) {
    const size_t end = path.find('/', 1);
    return end == std::string::npos ? std::string() : path.substr(1, end - 1);
}

// The URL text up to the '/' that ends the first path segment, else up to
// the '/' after the host, else all of it.
std::string TcUrlOf(const std::string& text) {
    const size_t scheme = text.find("://");
    const size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t pathStart = text.find('/', hostStart);
    if (pathStart == std::string::npos) return text;
    const size_t appEnd = text.find('/', pathStart + 1);
    return text.substr(0, appEnd == std::string::npos ? pathStart : appEnd);
}

}  // namespace

rtmp::PayloadBuffer RTMPSource::FreshBuffer() const {
    return media_ != nullptr ? media_->assignPayLoadBuf() : std::make_shared<std::vector<uint8_t>>();
}

void RTMPSource::SendMessage(uint32_t chunkStreamId, uint8_t typeId, uint32_t messageStreamId,
                             const std::vector<uint8_t>& payload) {
    rtmp::RtmpMessage message;
    message.messageStreamId = messageStreamId;
    message.typeId = typeId;
    message.length = static_cast<uint32_t>(payload.size());
    message.payload = payload.data();
    rtmp::PayloadBuffer buffer = FreshBuffer();
    rtmp::ChunkEncoder(chunkSize_, chunkStreamId, 0).Encode(message, *buffer, 0);
    Send(buffer);
}

void RTMPSource::SendConnect() {
    std::vector<uint8_t> payload;
    rtmp::Amf0Writer writer(payload);
    writer.WriteString("connect");
    writer.WriteNumber(1);
    writer.BeginObject();
    writer.WritePropertyName("app");
    writer.WriteString(AppOf(url_.path));
    writer.WritePropertyName("flashVer");
    writer.WriteString("WIN 11,5,502,135");
    writer.WritePropertyName("swfUrl");
    writer.WriteUndefined();
    writer.WritePropertyName("tcUrl");
    writer.WriteString(TcUrlOf(urlText_));
    writer.WritePropertyName("fpad");
    writer.WriteBoolean(false);
    writer.WritePropertyName("capabilities");
    writer.WriteNumber(15);
    writer.WritePropertyName("videoFunction");
    writer.WriteNumber(1);
    writer.WritePropertyName("objectEncoding");
    writer.WriteNumber(0);
    writer.EndObject();
    SendMessage(kCommandChunkStream, kAmf0Command, 0, payload);
}

void RTMPSource::SendControl(uint8_t typeId, uint32_t value) {
    std::vector<uint8_t> payload;
    AppendBigEndian32(payload, value);
    SendMessage(kControlChunkStream, typeId, 0, payload);
}

void RTMPSource::SendCreateStream() {
    std::vector<uint8_t> payload;
    rtmp::Amf0Writer writer(payload);
    writer.WriteString("createStream");
    writer.WriteNumber(2);
    writer.WriteNull();
    SendMessage(kCommandChunkStream, kAmf0Command, 0, payload);
}

void RTMPSource::SendPlay() {
    const size_t slash = url_.path.rfind('/');
    const std::string name = url_.path.substr(slash == std::string::npos ? 0 : slash + 1) + url_.QueryString();
    std::vector<uint8_t> payload;
    rtmp::Amf0Writer writer(payload);
    writer.WriteString("play");
    writer.WriteNumber(0);
    writer.WriteNull();
    writer.WriteString(name);
    writer.WriteNumber(-2);
    SendMessage(kStreamChunkStream, kAmf0Command, streamId_, payload);
}

void RTMPSource::SendUserControl(uint16_t event, uint32_t value) {
    std::vector<uint8_t> payload{static_cast<uint8_t>(event >> 8), static_cast<uint8_t>(event)};
    AppendBigEndian32(payload, value);
    SendMessage(kControlChunkStream, kUserControl, 0, payload);
}

rtmp::ChunkStream* RTMPSource::StreamOf(uint32_t chunkStreamId) {
    if (rtmp::ChunkStream* known = FindStream(chunkStreamId)) return known;
    if (wideChunkStreams_.size() >= kMaxWideChunkStreams) {
        kRTMPSourceMessagesLog(kLogError,
                               "Chunk stream id %u would be chunk stream %zu, more than a node may open; disconnect",
                               chunkStreamId, chunkStreams_.size() + wideChunkStreams_.size() + 1);
        return nullptr;
    }
    return &wideChunkStreams_[chunkStreamId];
}

rtmp::ChunkStream* RTMPSource::FindStream(uint32_t chunkStreamId) {
    if (chunkStreamId < chunkStreams_.size()) return &chunkStreams_[chunkStreamId];
    const auto found = wideChunkStreams_.find(chunkStreamId);
    return found == wideChunkStreams_.end() ? nullptr : &found->second;
}

void RTMPSource::packetDecodeProc() {
    needed_ = 0;
    try {
        while (state_ != kFinished && consumed_ < received_ && DecodeChunk()) {}
    } catch (const rtmp::RTMPCodecFail&) {
        kRTMPSourceMessagesLog(kLogError, "Stream packet decoding fail, disconnect");
        Close();
    }
}

// Takes in one chunk, or the missing bytes of one; false when the bytes left
// do not hold the next header.
bool RTMPSource::DecodeChunk() {
    const uint8_t* data = readBuffer_.data() + consumed_;
    const size_t available = static_cast<size_t>(received_ - consumed_);
    if (pendingBody_ > 0) {
        rtmp::ChunkStream& stream = *FindStream(currentChunkStreamId_);
        const uint32_t part = static_cast<uint32_t>(std::min<size_t>(pendingBody_, available));
        AppendPayload(stream, data, data + part);
        consumed_ += part;
        pendingBody_ -= part;
        if (pendingBody_ > 0) {
            needed_ = pendingBody_ + stream.remaining +
                      (stream.remaining + chunkSize_ - 1) / chunkSize_ *
                          rtmp::ChunkHeaderParser::BasicHeaderSize(currentChunkStreamId_);
            return false;
        }
        if (stream.remaining == 0) CompleteMessage(stream);
        return true;
    }

    rtmp::ChunkHeaderParser parser(data, available, chunkSize_);
    if (!parser.Complete()) return false;
    rtmp::ChunkStream* found = StreamOf(parser.ChunkStreamId());
    if (found == nullptr) throw rtmp::RTMPCodecFail();
    currentChunkStreamId_ = parser.ChunkStreamId();
    rtmp::ChunkStream& stream = *found;
    if (!stream.buffer) {
        kRTMPSourceMessagesLog(kLogInfo, "Init new chunk stream id: %d", static_cast<int>(currentChunkStreamId_));
        stream.buffer = media_->assignPayLoadBuf();
    }
    parser.Parse(stream);
    if (!parser.Complete()) return false;
    CheckBudget(stream, currentChunkStreamId_);

    const size_t present = parser.HeaderBytes() - stream.payloadPosition;
    AppendPayload(stream, data + stream.payloadPosition, data + parser.HeaderBytes());
    consumed_ += parser.HeaderBytes();
    if (present < stream.chunkPayload) {
        pendingBody_ = stream.chunkPayload - static_cast<uint32_t>(present);
        needed_ = parser.ReadAhead(stream);
        return false;
    }
    if (stream.remaining == 0) CompleteMessage(stream);
    return true;
}

// Checked before the chunk's payload is read: the read that completes it
// is sized by the message, so a refused one is never taken in.
void RTMPSource::CheckBudget(const rtmp::ChunkStream& stream, uint32_t chunkStreamId) const {
    if (stream.messageLength > kMaxMessageSize) {
        kRTMPSourceMessagesLog(kLogError, "Message of %u bytes on chunk stream %u is longer than %u; disconnect",
                               stream.messageLength, chunkStreamId, kMaxMessageSize);
        throw rtmp::RTMPCodecFail();
    }
    if (unfinishedBytes_ + stream.chunkPayload > kMaxUnfinishedBytes) {
        kRTMPSourceMessagesLog(kLogError,
                               "Unfinished messages would hold %zu bytes with chunk stream %u, more than %zu; "
                               "disconnect",
                               unfinishedBytes_ + stream.chunkPayload, chunkStreamId, kMaxUnfinishedBytes);
        throw rtmp::RTMPCodecFail();
    }
}

void RTMPSource::AppendPayload(rtmp::ChunkStream& stream, const uint8_t* begin, const uint8_t* end) {
    stream.buffer->insert(stream.buffer->end(), begin, end);
    unfinishedBytes_ += static_cast<size_t>(end - begin);
}

// The message leaves its chunk stream before it is dispatched, so that an
// Abort it carries finds the stream holding nothing of it; the dispatched
// buffer may be kept by the media.
void RTMPSource::CompleteMessage(rtmp::ChunkStream& stream) {
    const rtmp::PayloadBuffer message = std::move(stream.buffer);
    unfinishedBytes_ -= message->size();
    stream.buffer = FreshBuffer();
    if (message->size() == stream.messageLength) {
        OnMessage(stream, message);
    } else {
        kRTMPSourceMessagesLog(kLogError, "WRONG buffer size! expect %d but have %d",
                               static_cast<int>(stream.messageLength), static_cast<int>(message->size()));
    }
}

void RTMPSource::OnMessage(const rtmp::ChunkStream& stream, const rtmp::PayloadBuffer& message) {
    const std::vector<uint8_t>& body = *message;
    switch (stream.typeId) {
        case kSetChunkSize: return OnSetChunkSize(body);
        case kAbort: return OnAbort(body);
        case kAcknowledgement: kRTMPSourceMessagesLog(kLogTrace, "Receive acknowledgement"); return;
        case kUserControl: return OnUserControl(body);
        case kWindowAcknowledgementSize: kRTMPSourceMessagesLog(kLogTrace, "Receive window ack"); return;
        case kSetPeerBandwidth: kRTMPSourceMessagesLog(kLogTrace, "Receive set peer bandwidth ack"); return;
        case kAudio:
        case kVideo: return OnMediaMessage(stream, message);
        case kAmf3Data: kRTMPSourceMessagesLog(kLogInfo, "Ignore AMF3 data message"); return;
        case kAmf3SharedObject: kRTMPSourceMessagesLog(kLogInfo, "Ignore AMF3 shared object"); return;
        case kAmf3Command: kRTMPSourceMessagesLog(kLogInfo, "Ignore AMF3 invoking message"); return;
        case kAmf0Data: return OnDataMessage(body);
        case kAmf0SharedObject: kRTMPSourceMessagesLog(kLogInfo, "Ignore AMF0 shared object"); return;
        case kAmf0Command: return OnCommandMessage(body);
        case kAggregate: kRTMPSourceMessagesLog(kLogWarning, "Ignore Flash Video message"); return;
        default: kRTMPSourceMessagesLog(kLogTrace, "Ignore unknown message type: %d", stream.typeId); return;
    }
}

// A size the chunk codec cannot work with (0, or beyond the protocol's 31
// bits) ends the session: the chunks that follow could not be split.
void RTMPSource::OnSetChunkSize(const std::vector<uint8_t>& body) {
    const uint32_t size = body.size() >= 4 ? ReadBigEndian32(body.data()) : 0;
    if (size == 0 || size > kMaxChunkSize) {
        kRTMPSourceMessagesLog(kLogError, "Invalid chunk size %u, disconnect", size);
        Close();
        return;
    }
    chunkSize_ = size;
}

void RTMPSource::OnAbort(const std::vector<uint8_t>& body) {
    if (body.size() < 4) return;
    // An abort of a chunk stream never used has nothing to drop.
    rtmp::ChunkStream* aborted = FindStream(ReadBigEndian32(body.data()));
    if (aborted == nullptr) return;
    if (aborted->buffer) {
        unfinishedBytes_ -= aborted->buffer->size();
        aborted->buffer->clear();
    }
    aborted->remaining = 0;
}

void RTMPSource::OnUserControl(const std::vector<uint8_t>& body) {
    if (body.size() < 2) {
        kRTMPSourceMessagesLog(kLogError, "Wrong user control packet");
        return;
    }
    const uint16_t event = ReadBigEndian16(body.data());
    // Every event this client reads carries at least 4 data bytes.
    const bool sized = body.size() >= 6;
    switch (event) {
        case 0:
        case 1:
        case 2:
        case 4:
        case kPingRequest:
        case kSubStreamRange:
        case kOriginalTimestampDelta:
            if (!sized) {
                kRTMPSourceMessagesLog(kLogError,
                                       "User control packet %d has too small size and could not be recognized", event);
                return;
            }
            break;
        default: break;
    }
    switch (event) {
        case 0:
        case 1:
        case 2:
        case 4: {
            static const char* const kStates[] = {"started", "ended", "dry", "", "recorded"};
            kRTMPSourceMessagesLog(kLogInfo, "Stream %d is %s", static_cast<int>(ReadBigEndian32(body.data() + 2)),
                                   kStates[event]);
            return;
        }
        case kPingRequest: SendUserControl(kPingResponse, ReadBigEndian32(body.data() + 2)); return;
        case kPingResponse:
        case 26:
        case 31:
        case 32: return;
        case kSubStreamRange: return OnSubStreamRange(body);
        case kOriginalTimestampDelta:
            originalTimestampDelta_ = ReadBigEndian32(body.data() + 2);
            kRTMPSourceMessagesLog(kLogInfo, "Get original stream timestamp delta: %d",
                                   static_cast<int>(originalTimestampDelta_));
            return;
        default: kRTMPSourceMessagesLog(kLogInfo, "Unknown event type %d", event); return;
    }
}

void RTMPSource::OnSubStreamRange(const std::vector<uint8_t>& body) {
    uint16_t first = ReadBigEndian16(body.data() + 2);
    uint16_t last = ReadBigEndian16(body.data() + 4);
    kRTMPSourceMessagesLog(kLogInfo, "Chunk stream ID specified for substream: %d - %d", first, last);
    if (first > last) std::swap(first, last);
    if (last <= kMaxSubStreamChunkStreamId && static_cast<uint32_t>(last - first) <= kMaxSubStreamSpan) {
        subStreamsEnabled_ = true;
        firstSubStreamId_ = first;
        lastSubStreamId_ = last;
    }
    if (!media_->isSubStreamSupported()) {
        subStreamsEnabled_ = false;
        return;
    }
    const uint32_t count = subStreamsEnabled_ ? lastSubStreamId_ - firstSubStreamId_ + 1u : 0u;
    media_->setSubStreamCnt(count);
    const uint32_t bits = std::min<uint32_t>(count, 16);
    subStreamMask_ = static_cast<uint16_t>((1u << bits) - 1);
    SendUserControl(kSubStreamMask, subStreamMask_);
}

void RTMPSource::OnMediaMessage(const rtmp::ChunkStream& stream, const rtmp::PayloadBuffer& message) {
    if (message->empty()) return;
    int32_t subStream = -1;
    if (subStreamsEnabled_ && currentChunkStreamId_ >= firstSubStreamId_ && currentChunkStreamId_ <= lastSubStreamId_) {
        subStream = static_cast<int32_t>(currentChunkStreamId_ - firstSubStreamId_);
    }
    const uint32_t channelIndex = stream.typeId == kAudio ? 1 : 0;
    const uint32_t timestamp = stream.timestamp - originalTimestampDelta_;
    if (media_->isPayloadBufAccepted()) {
        media_->pushPayload(message, channelIndex, timestamp, subStream);
    } else {
        media_->pushPayload(message->data(), message->size(), channelIndex, timestamp, subStream);
    }
}

void RTMPSource::OnDataMessage(const std::vector<uint8_t>& body) {
    rtmp::Amf0Reader reader(body.data(), body.size());
    std::string name;
    if (!reader.ReadString(name)) {
        kRTMPSourceMessagesLog(kLogError, "AMF decode failure: %s", reader.Error());
        return;
    }
    if (name == "onMetaData") {
        media_->updateMeta(reader.Position(), static_cast<size_t>(reader.End() - reader.Position()));
    } else {
        kRTMPSourceMessagesLog(kLogInfo, "Send method: %s", name.c_str());
    }
}

void RTMPSource::OnCommandMessage(const std::vector<uint8_t>& body) {
    rtmp::Amf0Reader reader(body.data(), body.size());
    std::string name;
    double transactionId = 0;
    if (!reader.ReadString(name) || !reader.ReadNumber(transactionId)) {
        kRTMPSourceMessagesLog(kLogError, "AMF decode failure: %s", reader.Error());
        return;
    }
    if (name != "_result" && name != "_error") {
        kRTMPSourceMessagesLog(kLogInfo, "Get invoke %s", name.c_str());
        return;
    }
    // Compared as the number it came as: an id no integer holds (the node's
    // to choose) matches no transaction of ours.
    if (transactionId != static_cast<double>(pendingTransactionId_) || replyHandler_ == nullptr) {
        kRTMPSourceMessagesLog(kLogError, "Get unready callback: %lld", TruncateReal<long long>(transactionId));
        return;
    }
    replyResult_ = -1;
    replyResult_ = (this->*replyHandler_)(name, reader.Position(), reader.End());
}

int RTMPSource::OnConnectResult(const std::string& name, const uint8_t* position, const uint8_t* end) {
    rtmp::Amf0Reader reader(position, static_cast<size_t>(end - position));
    std::map<std::string, std::string> information;
    if (!reader.Skip() || !reader.ReadObject(information)) {
        kRTMPSourceMessagesLog(kLogError, "AMF decode failure: %s", reader.Error());
        return -1;
    }
    const auto code = information.find("code");
    kRTMPSourceMessagesLog(kLogInfo, "RTMP connect finished: %s",
                           code == information.end() ? "No value" : code->second.c_str());
    if (name == "_result") return 1;
    kRTMPSourceMessagesLog(kLogError, "RTMP connect fail");
    return -1;
}

int RTMPSource::OnCreateStreamResult(const std::string& name, const uint8_t* position, const uint8_t* end) {
    if (name != "_result") {
        kRTMPSourceMessagesLog(kLogError, "RTMP creastream fail");
        Close();
        return -1;
    }
    rtmp::Amf0Reader reader(position, static_cast<size_t>(end - position));
    double streamId = 0;
    // The command object is an object or null.
    const bool passed = position < end && *position == rtmp::kAmf0Object ? reader.Skip() : reader.TryReadNull();
    if (!passed || !reader.ReadNumber(streamId)) {
        kRTMPSourceMessagesLog(kLogError, "AMF decode failure: %s", reader.Error());
        return -1;
    }
    streamId_ = TruncateReal<uint32_t>(streamId);
    kRTMPSourceMessagesLog(kLogInfo, "RTMP create stream: %lld", static_cast<long long>(streamId_));
    return 1;
}

}  // namespace protocol::cdn
