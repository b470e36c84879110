#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace protocol::cdn::rtmp {

// Reads AMF0 values: the commands and data messages an RTMP node sends, and
// the metadata of a stream. Every read checks the bytes left and returns
// false on malformed input, leaving the position where the bad value began.
class Amf0Reader {
public:
    // A member value that is a number, a boolean or a string.
    struct Scalar {
        enum Kind { kNumber, kBoolean, kString } kind = kNumber;
        double number = 0;
        bool boolean = false;
        std::string text;
        bool longString = false;  // a string of the 32-bit length form
    };
    using MemberHandler = std::function<void(const std::string& name, const Scalar& value)>;

    Amf0Reader(const uint8_t* data, size_t length) : end_(data + length), position_(data) {}

    bool ReadString(std::string& value);
    bool ReadNumber(double& value);
    // An object (or ECMA array) whose string and number members are kept as
    // text; members of other kinds are passed over.
    bool ReadObject(std::map<std::string, std::string>& members);
    // An object (or ECMA array): each member whose value is a scalar goes to
    // onMember; members of other kinds, and everything nested, are passed over.
    bool ReadObject(const MemberHandler& onMember);
    // Passes over a null, when one is next.
    bool TryReadNull();
    // Passes over one value of any kind.
    bool Skip();

    const uint8_t* Position() const { return position_; }
    const uint8_t* End() const { return end_; }
    // A short description of the last failure.
    const char* Error() const { return error_; }

private:
    bool Fail(const char* error);
    bool Take(size_t count, const uint8_t*& at);
    bool ReadShortText(std::string& text);
    bool ReadNumberBody(double& value);
    bool ReadScalarBody(uint8_t marker, Scalar& value);
    bool ReadMembers(const MemberHandler* onMember, int depth);
    bool SkipValue(int depth);

    const uint8_t* end_;
    const uint8_t* position_;
    const char* error_ = "";
};

}  // namespace protocol::cdn::rtmp
