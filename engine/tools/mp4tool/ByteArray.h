#pragma once
#include <cstdint>
#include <string>

namespace tools::mp4tool {

// A byte buffer with cursors, shared by the transport stream reader and the
// MP4 writer. Multi-byte values are big-endian. Reads never pass the end of
// `storage`: a read that would returns 0 and leaves `position` where it was.
class ByteArray {
public:
    ByteArray() = default;
    virtual ~ByteArray() = default;
    ByteArray(const ByteArray&) = default;
    ByteArray& operator=(const ByteArray&) = default;

    // Sizes `storage` to capacity (keeping the bytes already there) and
    // rewinds every cursor; `limit` becomes the capacity.
    void reset(uint64_t capacity);
    void clear();
    // Cuts `storage` to n bytes and lowers the cursors that pass it.
    void truncate(uint64_t n);
    // The first `length` bytes.
    std::string bytes() const;

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    // Bytes left before the end of `storage` from `position` (0 past it).
    uint64_t remainingInStorage() const;

    // The byte at index i; reading it counts it as written.
    uint8_t at(uint64_t i);
    void putAt(uint64_t i, uint8_t b);
    void putU8(uint8_t b);
    void putU32(uint32_t v);
    // Copies n bytes of source's storage from index `from` (fewer when it
    // holds fewer) to `position`.
    void putBytes(const ByteArray& source, uint64_t from, uint64_t n);
    void putBytes(const void* data, uint64_t n);

    uint64_t position = 0;  // read and write cursor
    uint64_t length = 0;    // count of valid bytes: the high-water mark of writes
    uint64_t mark = 0;      // start of the current unit (a TS packet while parsing)
    uint64_t limit = 0;     // end of the current unit
    std::string storage;

private:
    // Makes room for a write of n bytes at index at and raises `length`.
    char* reserveWrite(uint64_t at, uint64_t n);
};

}  // namespace tools::mp4tool
