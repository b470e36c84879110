#include "engine/logic/rtlstream/AmfMetadataReader.h"

#include <cstring>

namespace logic::rtlstream {
namespace {

enum Marker : uint8_t {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kNull = 0x05,
    kUndefined = 0x06,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
};

// Nesting a hostile stream could ask for before it is refused.
constexpr int kMaxDepth = 16;

}  // namespace

bool AmfMetadataReader::Read(const uint8_t* data, size_t length) {
    cursor_ = data;
    end_ = data + length;
    members_.clear();
    if (length < 1) return false;
    const uint8_t marker = *cursor_++;
    if (marker == kEcmaArray && !Skip(4)) return false;
    if (marker != kObject && marker != kEcmaArray) return false;
    return ReadMembers(0);
}

bool AmfMetadataReader::ReadMembers(int depth) {
    if (depth > kMaxDepth) return false;
    for (;;) {
        std::string name;
        if (!ReadString(name, 2)) return false;
        if (name.empty()) {
            if (cursor_ >= end_) return false;
            // The end marker; a stream that simply stops is cut short.
            return *cursor_++ == kObjectEnd;
        }
        if (!ReadValue(name, depth)) return false;
    }
}

bool AmfMetadataReader::ReadValue(const std::string& name, int depth) {
    if (cursor_ >= end_) return false;
    const uint8_t marker = *cursor_++;
    // Only the top level names the stream's fields.
    const bool keep = depth == 0;
    Value value;
    switch (marker) {
    case kNumber: {
        if (end_ - cursor_ < 8) return false;
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = (bits << 8) | cursor_[i];
        cursor_ += 8;
        std::memcpy(&value.number, &bits, sizeof(bits));
        value.kind = Value::kNumber;
        break;
    }
    case kBoolean:
        if (cursor_ >= end_) return false;
        value.kind = Value::kBoolean;
        value.boolean = *cursor_++ != 0;
        break;
    case kString:
    case kLongString:
        value.kind = Value::kString;
        if (!ReadString(value.text, marker == kString ? 2 : 4)) return false;
        break;
    case kNull:
    case kUndefined:
        return true;
    case kDate:
        return Skip(10);
    case kEcmaArray:
        if (!Skip(4)) return false;
        return ReadMembers(depth + 1);
    case kObject:
        return ReadMembers(depth + 1);
    case kStrictArray: {
        if (end_ - cursor_ < 4) return false;
        const uint32_t count = (uint32_t{cursor_[0]} << 24) | (cursor_[1] << 16) | (cursor_[2] << 8) | cursor_[3];
        cursor_ += 4;
        for (uint32_t i = 0; i < count; ++i)
            if (!ReadValue(std::string(), depth + 1)) return false;
        return true;
    }
    default:
        return false;
    }
    if (keep) members_[name] = value;
    return true;
}

bool AmfMetadataReader::ReadString(std::string& text, size_t lengthBytes) {
    if (static_cast<size_t>(end_ - cursor_) < lengthBytes) return false;
    size_t length = 0;
    for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | *cursor_++;
    if (static_cast<size_t>(end_ - cursor_) < length) return false;
    text.assign(reinterpret_cast<const char*>(cursor_), length);
    cursor_ += length;
    return true;
}

bool AmfMetadataReader::Skip(size_t count) {
    if (static_cast<size_t>(end_ - cursor_) < count) return false;
    cursor_ += count;
    return true;
}

bool AmfMetadataReader::Has(const std::string& name, Value::Kind kind) const {
    const auto found = members_.find(name);
    return found != members_.end() && found->second.kind == kind;
}

double AmfMetadataReader::Number(const std::string& name, double fallback) const {
    return Has(name, Value::kNumber) ? members_.at(name).number : fallback;
}

bool AmfMetadataReader::Boolean(const std::string& name, bool fallback) const {
    return Has(name, Value::kBoolean) ? members_.at(name).boolean : fallback;
}

std::string AmfMetadataReader::Text(const std::string& name) const {
    return Has(name, Value::kString) ? members_.at(name).text : std::string();
}

}  // namespace logic::rtlstream
