#include "engine/protocol/cdn/rtmp/Amf0Writer.h"

#include <bit>
#include <cstring>

#include "engine/protocol/cdn/rtmp/Amf0Marker.h"

namespace protocol::cdn::rtmp {

void Amf0Writer::WriteNumber(double value) {
    output_.push_back(kAmf0Number);
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int shift = 56; shift >= 0; shift -= 8) output_.push_back(static_cast<uint8_t>(bits >> shift));
}

void Amf0Writer::WriteBoolean(bool value) {
    output_.push_back(kAmf0Boolean);
    output_.push_back(value ? 1 : 0);
}

void Amf0Writer::WriteString(const std::string& value) {
    output_.push_back(kAmf0String);
    WriteShortText(value);
}

void Amf0Writer::WriteNull() { output_.push_back(kAmf0Null); }

void Amf0Writer::WriteUndefined() { output_.push_back(kAmf0Undefined); }

void Amf0Writer::BeginObject() { output_.push_back(kAmf0Object); }

void Amf0Writer::WritePropertyName(const std::string& name) { WriteShortText(name); }

void Amf0Writer::EndObject() {
    output_.push_back(0);
    output_.push_back(0);
    output_.push_back(kAmf0ObjectEnd);
}

// Texts longer than 65535 bytes are cut: the client only sends names and
// URLs.
void Amf0Writer::WriteShortText(const std::string& text) {
    const size_t length = text.size() > 0xFFFF ? 0xFFFF : text.size();
    output_.push_back(static_cast<uint8_t>(length >> 8));
    output_.push_back(static_cast<uint8_t>(length));
    output_.insert(output_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace protocol::cdn::rtmp
