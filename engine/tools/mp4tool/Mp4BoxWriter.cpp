#include "engine/tools/mp4tool/Mp4BoxWriter.h"

#include "engine/core/common/ByteOrder.h"

namespace tools::mp4tool {

size_t Mp4BoxWriter::beginBox(const char* type) {
    size_t start = output_.size();
    u32(0);
    fourCc(type);
    return start;
}

uint32_t Mp4BoxWriter::endBox(size_t start) {
    auto size = static_cast<uint32_t>(output_.size() - start);
    core::common::WriteBigEndian32(output_.data() + start, size);
    return size;
}

void Mp4BoxWriter::u8(uint8_t value) { output_.push_back(static_cast<char>(value)); }

void Mp4BoxWriter::u16(uint16_t value) {
    u8(static_cast<uint8_t>(value >> 8));
    u8(static_cast<uint8_t>(value));
}

void Mp4BoxWriter::u32(uint32_t value) {
    u16(static_cast<uint16_t>(value >> 16));
    u16(static_cast<uint16_t>(value));
}

void Mp4BoxWriter::fourCc(const char* code) { output_.append(code, 4); }

void Mp4BoxWriter::zeros(size_t count) { output_.append(count, '\0'); }

void Mp4BoxWriter::bytes(const std::string& data) { output_.append(data); }

void Mp4BoxWriter::bytes(const uint8_t* data, size_t count) {
    output_.append(reinterpret_cast<const char*>(data), count);
}

}  // namespace tools::mp4tool
