#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace logic::rtlstream {

// Reads the flat AMF0 value of a stream's "onMetaData": an object or an ECMA
// array whose members are numbers, booleans and strings. Other member values
// (null, nested objects, arrays, dates) are skipped. Every length is checked
// against the bytes given.
class AmfMetadataReader {
public:
    struct Value {
        enum Kind { kNumber, kBoolean, kString } kind = kNumber;
        double number = 0;
        bool boolean = false;
        std::string text;
    };

    // False when the bytes are not an AMF0 object or ECMA array, or are cut
    // short.
    bool Read(const uint8_t* data, size_t length);

    bool Has(const std::string& name, Value::Kind kind) const;
    double Number(const std::string& name, double fallback) const;
    bool Boolean(const std::string& name, bool fallback) const;
    std::string Text(const std::string& name) const;

private:
    bool ReadMembers(int depth);
    bool ReadValue(const std::string& name, int depth);
    bool ReadString(std::string& text, size_t lengthBytes);
    bool Skip(size_t count);

    const uint8_t* cursor_ = nullptr;
    const uint8_t* end_ = nullptr;
    std::map<std::string, Value> members_;
};

}  // namespace logic::rtlstream
