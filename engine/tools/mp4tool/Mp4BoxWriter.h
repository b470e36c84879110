#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tools::mp4tool {

// Appends big-endian fields and nested boxes to a byte string. A box is
// opened with its type and a size placeholder and closed once its contents
// are written, which stores its real size.
class Mp4BoxWriter {
public:
    explicit Mp4BoxWriter(std::string& output) : output_(output) {}
    virtual ~Mp4BoxWriter() = default;

    // Returns where the box starts, for `endBox`.
    size_t beginBox(const char* type);
    // Stores the size of the box begun at start; returns it.
    uint32_t endBox(size_t start);

    void u8(uint8_t value);
    void u16(uint16_t value);
    void u32(uint32_t value);
    void fourCc(const char* code);
    void zeros(size_t count);
    void bytes(const std::string& data);
    void bytes(const uint8_t* data, size_t count);

    size_t size() const { return output_.size(); }

private:
    std::string& output_;
};

}  // namespace tools::mp4tool
