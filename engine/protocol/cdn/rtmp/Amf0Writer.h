#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace protocol::cdn::rtmp {

// Writes the AMF0 values the RTMP client sends in its commands.
class Amf0Writer {
public:
    explicit Amf0Writer(std::vector<uint8_t>& output) : output_(output) {}

    void WriteNumber(double value);
    void WriteBoolean(bool value);
    void WriteString(const std::string& value);
    void WriteNull();
    void WriteUndefined();
    // An object is its start, then name/value pairs, then its end.
    void BeginObject();
    void WritePropertyName(const std::string& name);
    void EndObject();

private:
    void WriteShortText(const std::string& text);

    std::vector<uint8_t>& output_;
};

}  // namespace protocol::cdn::rtmp
