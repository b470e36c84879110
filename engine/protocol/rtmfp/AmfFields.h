#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace rtmfplib::amf {
class amf_array;
class amf_object;
}  // namespace rtmfplib::amf

// Typed access to the members of decoded AMF objects. Every getter checks
// the kind of what a member refers to, so a peer that sends a number where
// a list belongs gets its item skipped, never an exception from the pool.
namespace protocol::rtmfp {

// "TN" 0, "PN" 1, anything else -1.
int32_t PieceTypeFromText(const std::string& text);
// The member as an int when it is an AMF int of 0 or more, else as a whole
// number when it is an AMF number, else -1.
int64_t GetAmfNumber(const rtmfplib::amf::amf_object& object, const char* name);
// Writes value as an AMF int up to 2^29 - 1 and as a number up to 2^53;
// negative and larger values are not written (false).
bool PutAmfNumber(rtmfplib::amf::amf_object& object, const char* name, int64_t value);

bool GetAmfArray(const rtmfplib::amf::amf_object& object, const char* name, rtmfplib::amf::amf_array& out);
bool GetAmfString(const rtmfplib::amf::amf_object& object, const char* name, std::string& out);
// The bytes of a byte-array member; they live in the decoded input.
bool GetAmfBytes(const rtmfplib::amf::amf_object& object, const char* name, const uint8_t*& data, uint32_t& size);
// The indexes of the elements an array really holds, dense ones first, at
// most limit of them. A decoded array's length is only a claim of the
// sender: loops walk what is there.
std::vector<uint32_t> AmfElementIndexes(const rtmfplib::amf::amf_array& array, size_t limit);
bool GetAmfObjectAt(const rtmfplib::amf::amf_array& array, uint32_t index, rtmfplib::amf::amf_object& out);
bool GetAmfStringAt(const rtmfplib::amf::amf_array& array, uint32_t index, std::string& out);

}  // namespace protocol::rtmfp
