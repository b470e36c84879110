#include "engine/protocol/cdn/rtmp/Amf0Reader.h"

#include <bit>
#include <cstdio>

#include "engine/protocol/cdn/rtmp/Amf0Marker.h"

namespace protocol::cdn::rtmp {
namespace {

// Nesting beyond this is refused rather than followed.
constexpr int kMaxDepth = 32;

std::string NumberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

bool Amf0Reader::Fail(const char* error) {
    error_ = error;
    return false;
}

bool Amf0Reader::Take(size_t count, const uint8_t*& at) {
    if (static_cast<size_t>(end_ - position_) < count) return Fail("truncated value");
    at = position_;
    position_ += count;
    return true;
}

bool Amf0Reader::ReadShortText(std::string& text) {
    const uint8_t* at = nullptr;
    if (!Take(2, at)) return false;
    const size_t length = (static_cast<size_t>(at[0]) << 8) | at[1];
    if (!Take(length, at)) return false;
    text.assign(reinterpret_cast<const char*>(at), length);
    return true;
}

bool Amf0Reader::ReadNumberBody(double& value) {
    const uint8_t* at = nullptr;
    if (!Take(8, at)) return false;
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | at[i];
    value = std::bit_cast<double>(bits);
    return true;
}

bool Amf0Reader::ReadString(std::string& value) {
    const uint8_t* start = position_;
    const uint8_t* marker = nullptr;
    if (!Take(1, marker)) return false;
    if (*marker == kAmf0String && ReadShortText(value)) return true;
    position_ = start;
    return Fail("string expected");
}

bool Amf0Reader::ReadNumber(double& value) {
    const uint8_t* start = position_;
    const uint8_t* marker = nullptr;
    if (!Take(1, marker)) return false;
    if (*marker == kAmf0Number && ReadNumberBody(value)) return true;
    position_ = start;
    return Fail("number expected");
}

bool Amf0Reader::TryReadNull() {
    if (position_ < end_ && *position_ == kAmf0Null) ++position_;
    return true;
}

bool Amf0Reader::ReadObject(std::map<std::string, std::string>& members) {
    return ReadObject([&members](const std::string& name, const Scalar& value) {
        if (value.kind == Scalar::kNumber) {
            members[name] = NumberText(value.number);
        } else if (value.kind == Scalar::kString && !value.longString) {
            members[name] = value.text;
        }
    });
}

bool Amf0Reader::ReadObject(const MemberHandler& onMember) {
    const uint8_t* start = position_;
    const uint8_t* marker = nullptr;
    if (!Take(1, marker)) return false;
    const uint8_t* count = nullptr;
    bool ok = false;
    if (*marker == kAmf0Object) {
        ok = ReadMembers(&onMember, 0);
    } else if (*marker == kAmf0EcmaArray) {
        ok = Take(4, count) && ReadMembers(&onMember, 0);
    } else {
        Fail("object expected");
    }
    if (!ok) position_ = start;
    return ok;
}

bool Amf0Reader::Skip() {
    const uint8_t* start = position_;
    if (SkipValue(0)) return true;
    position_ = start;
    return false;
}

bool Amf0Reader::ReadScalarBody(uint8_t marker, Scalar& value) {
    const uint8_t* at = nullptr;
    switch (marker) {
        case kAmf0Number: value.kind = Scalar::kNumber; return ReadNumberBody(value.number);
        case kAmf0Boolean:
            value.kind = Scalar::kBoolean;
            if (!Take(1, at)) return false;
            value.boolean = *at != 0;
            return true;
        case kAmf0String: value.kind = Scalar::kString; return ReadShortText(value.text);
        default: {  // kAmf0LongString
            value.kind = Scalar::kString;
            value.longString = true;
            if (!Take(4, at)) return false;
            const size_t length = (size_t(at[0]) << 24) | (size_t(at[1]) << 16) | (size_t(at[2]) << 8) | at[3];
            if (!Take(length, at)) return false;
            value.text.assign(reinterpret_cast<const char*>(at), length);
            return true;
        }
    }
}

// Name/value pairs up to the end marker; onMember is null when they are only
// passed over.
bool Amf0Reader::ReadMembers(const MemberHandler* onMember, int depth) {
    for (;;) {
        std::string name;
        if (!ReadShortText(name)) return false;
        if (name.empty() && position_ < end_ && *position_ == kAmf0ObjectEnd) {
            ++position_;
            return true;
        }
        const uint8_t marker = position_ < end_ ? *position_ : static_cast<uint8_t>(kAmf0ObjectEnd);
        const bool scalar =
            marker == kAmf0Number || marker == kAmf0Boolean || marker == kAmf0String || marker == kAmf0LongString;
        if (onMember != nullptr && scalar) {
            ++position_;
            Scalar value;
            if (!ReadScalarBody(marker, value)) return false;
            (*onMember)(name, value);
        } else if (!SkipValue(depth + 1)) {
            return false;
        }
    }
}

bool Amf0Reader::SkipValue(int depth) {
    if (depth > kMaxDepth) return Fail("nesting too deep");
    const uint8_t* marker = nullptr;
    const uint8_t* at = nullptr;
    double number = 0;
    if (!Take(1, marker)) return false;
    switch (*marker) {
        case kAmf0Number: return ReadNumberBody(number);
        case kAmf0Boolean:
        case kAmf0String:
        case kAmf0LongString: {
            Scalar value;
            return ReadScalarBody(*marker, value);
        }
        case kAmf0Object: return ReadMembers(nullptr, depth);
        case kAmf0Null:
        case kAmf0Undefined: return true;
        case kAmf0Reference: return Take(2, at);
        case kAmf0EcmaArray: return Take(4, at) && ReadMembers(nullptr, depth);
        case kAmf0StrictArray: {
            if (!Take(4, at)) return false;
            const uint32_t count = (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
            for (uint32_t i = 0; i < count; ++i) {
                if (!SkipValue(depth + 1)) return false;
            }
            return true;
        }
        case kAmf0Date: return Take(10, at);
        default: return Fail("unknown marker");
    }
}

}  // namespace protocol::cdn::rtmp
