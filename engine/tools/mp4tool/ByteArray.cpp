#include "engine/tools/mp4tool/ByteArray.h"

#include <algorithm>
#include <cstring>

#include "engine/core/common/ByteOrder.h"

namespace tools::mp4tool {

void ByteArray::reset(uint64_t capacity) {
    storage.resize(capacity);
    position = length = mark = 0;
    limit = capacity;
}

void ByteArray::clear() {
    storage.clear();
    position = length = mark = limit = 0;
}

void ByteArray::truncate(uint64_t n) {
    storage.resize(n);
    length = std::min(length, n);
    position = std::min(position, n);
    limit = std::min(limit, n);
    if (mark > n) mark = n == 0 ? 0 : n - 1;
}

std::string ByteArray::bytes() const {
    if (storage.size() <= length) return storage;
    return storage.substr(0, length);
}

uint64_t ByteArray::remainingInStorage() const { return position < storage.size() ? storage.size() - position : 0; }

uint8_t ByteArray::readU8() {
    if (remainingInStorage() < 1) return 0;
    return static_cast<uint8_t>(storage[position++]);
}

uint16_t ByteArray::readU16() {
    if (remainingInStorage() < 2) return 0;
    uint16_t value = core::common::ReadBigEndian16(storage.data() + position);
    position += 2;
    return value;
}

uint32_t ByteArray::readU32() {
    if (remainingInStorage() < 4) return 0;
    uint32_t value = core::common::ReadBigEndian32(storage.data() + position);
    position += 4;
    return value;
}

uint8_t ByteArray::at(uint64_t i) { return static_cast<uint8_t>(*reserveWrite(i, 1)); }

void ByteArray::putAt(uint64_t i, uint8_t b) { *reserveWrite(i, 1) = static_cast<char>(b); }

void ByteArray::putU8(uint8_t b) {
    *reserveWrite(position, 1) = static_cast<char>(b);
    position += 1;
}

void ByteArray::putU32(uint32_t v) {
    core::common::WriteBigEndian32(reserveWrite(position, 4), v);
    position += 4;
}

void ByteArray::putBytes(const ByteArray& source, uint64_t from, uint64_t n) {
    uint64_t available = from < source.storage.size() ? source.storage.size() - from : 0;
    n = std::min(n, available);
    if (n == 0) return;
    putBytes(source.storage.data() + from, n);
}

void ByteArray::putBytes(const void* data, uint64_t n) {
    if (n == 0) return;
    std::memcpy(reserveWrite(position, n), data, n);
    position += n;
}

char* ByteArray::reserveWrite(uint64_t at, uint64_t n) {
    uint64_t end = at + n;
    if (storage.size() < end) storage.resize(end);
    length = std::max(length, end);
    return storage.data() + at;
}

}  // namespace tools::mp4tool
