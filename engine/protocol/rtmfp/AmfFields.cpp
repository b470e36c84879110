#include "engine/protocol/rtmfp/AmfFields.h"

#include <variant>

#include "amfvalues.h"

namespace protocol::rtmfp {

using rtmfplib::amf::amf_array;
using rtmfplib::amf::amf_object;
using rtmfplib::amf::amf_value_pool;
using rtmfplib::amf::amf_value_slot;

namespace {

constexpr int64_t kMaxAmfInt = 536870911;              // 2^29 - 1
constexpr int64_t kMaxExactNumber = 9007199254740992;  // 2^53

// The pool index a slot refers to when it refers to an entry of kind Kind,
// else -1.
template <class Kind>
int32_t ReferenceOfKind(amf_value_pool& pool, const amf_value_slot* slot) {
    const auto* reference = slot ? std::get_if<rtmfplib::amf::slot_reference>(slot) : nullptr;
    if (reference == nullptr || reference->index < 0 || static_cast<size_t>(reference->index) >= pool.entries.size()) {
        return -1;
    }
    return std::holds_alternative<Kind>(pool.entries[reference->index]) ? reference->index : -1;
}

std::string TextOf(amf_value_pool& pool, int32_t index) {
    const auto& text = std::get<rtmfplib::amf::amf_string_data>(pool.entries[index]);
    return std::string(reinterpret_cast<const char*>(text.begin()), text.length());
}

}  // namespace

int32_t PieceTypeFromText(const std::string& text) {
    if (text == "TN") return 0;
    if (text == "PN") return 1;
    return -1;
}

int64_t GetAmfNumber(const amf_object& object, const char* name) {
    const amf_value_slot* slot = object.find_member(name);
    if (slot == nullptr) return -1;
    if (const auto* value = std::get_if<int32_t>(slot); value && *value >= 0) return *value;
    if (std::holds_alternative<rtmfplib::amf::slot_number>(*slot)) return object.get_int64(name, -1);
    return -1;
}

bool PutAmfNumber(amf_object& object, const char* name, int64_t value) {
    if (value < 0 || value > kMaxExactNumber) return false;
    if (value <= kMaxAmfInt) {
        object.set_int(name, static_cast<int32_t>(value));
        return true;
    }
    // Every whole number up to 2^53 is exact as a double; the pool's own
    // conversion stops one short of it.
    object.pool->get<rtmfplib::amf::amf_object_data>(object.index).dynamic_members[name] =
        rtmfplib::amf::slot_number{rtmfplib::amf::wire_from_double(static_cast<double>(value))};
    return true;
}

bool GetAmfArray(const amf_object& object, const char* name, amf_array& out) {
    out.index = ReferenceOfKind<rtmfplib::amf::amf_array_data>(*object.pool, object.find_member(name));
    return out.index != -1;
}

bool GetAmfString(const amf_object& object, const char* name, std::string& out) {
    const int32_t index = ReferenceOfKind<rtmfplib::amf::amf_string_data>(*object.pool, object.find_member(name));
    if (index == -1) return false;
    out = TextOf(*object.pool, index);
    return true;
}

bool GetAmfBytes(const amf_object& object, const char* name, const uint8_t*& data, uint32_t& size) {
    const int32_t index = ReferenceOfKind<rtmfplib::amf::amf_raw_data>(*object.pool, object.find_member(name));
    if (index == -1) return false;
    const auto& raw = std::get<rtmfplib::amf::amf_raw_data>(object.pool->entries[index]);
    if (raw.raw_type != rtmfplib::amf::type_byte_array) return false;
    data = raw.begin;
    size = static_cast<uint32_t>(raw.end - raw.begin);
    return true;
}

std::vector<uint32_t> AmfElementIndexes(const amf_array& array, size_t limit) {
    std::vector<uint32_t> indexes;
    if (array.index < 0 || static_cast<size_t>(array.index) >= array.pool->entries.size()) return indexes;
    const auto* data = std::get_if<rtmfplib::amf::amf_array_data>(&array.pool->entries[array.index]);
    if (data == nullptr) return indexes;
    for (size_t i = 0; i < data->dense.size() && indexes.size() < limit; ++i) {
        indexes.push_back(static_cast<uint32_t>(i));
    }
    for (auto it = data->sparse.begin(); it != data->sparse.end() && indexes.size() < limit; ++it) {
        indexes.push_back(it->first);
    }
    return indexes;
}

bool GetAmfObjectAt(const amf_array& array, uint32_t index, amf_object& out) {
    out.index = ReferenceOfKind<rtmfplib::amf::amf_object_data>(*array.pool, array.element(index));
    return out.index != -1;
}

bool GetAmfStringAt(const amf_array& array, uint32_t index, std::string& out) {
    const int32_t entry = ReferenceOfKind<rtmfplib::amf::amf_string_data>(*array.pool, array.element(index));
    if (entry == -1) return false;
    out = TextOf(*array.pool, entry);
    return true;
}

}  // namespace protocol::rtmfp
