#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "engine/protocol/cdn/rtmp/Amf0Reader.h"

namespace logic::rtlstream {

// The flat AMF0 value of a stream's "onMetaData": an object or an ECMA array
// whose members are numbers, booleans and strings. Other member values (null,
// nested objects, arrays, dates) are skipped. Every length is checked
// against the bytes given.
class AmfMetadataReader {
public:
    using Value = protocol::cdn::rtmp::Amf0Reader::Scalar;

    // False when the bytes are not an AMF0 object or ECMA array, or are cut
    // short.
    bool Read(const uint8_t* data, size_t length);

    bool Has(const std::string& name, Value::Kind kind) const;
    double Number(const std::string& name, double fallback) const;
    bool Boolean(const std::string& name, bool fallback) const;
    std::string Text(const std::string& name) const;

private:
    std::map<std::string, Value> members_;
};

}  // namespace logic::rtlstream
