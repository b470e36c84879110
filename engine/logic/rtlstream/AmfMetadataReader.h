#pragma once
#include <cstddef>
#include <cstdint>
#include <limits>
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
    // The number truncated to a T; the fallback when it is missing, not
    // finite, or out of T's range (a stream's metadata may say anything).
    template <class T>
    T Whole(const std::string& name, T fallback) const {
        const double number = Number(name, std::numeric_limits<double>::quiet_NaN());
        // Both bounds are powers of two, exact as doubles; NaN fails both.
        const bool fits = number > static_cast<double>(std::numeric_limits<T>::min()) - 1.0 &&
                          number < static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        return fits ? static_cast<T>(number) : fallback;
    }
    bool Boolean(const std::string& name, bool fallback) const;
    std::string Text(const std::string& name) const;

private:
    std::map<std::string, Value> members_;
};

}  // namespace logic::rtlstream
