#include <glog/logging.h>

#include "amf.h"
#include "stream_put.h"

namespace rtmfplib::amf {

namespace {

int amf3_marker_of(amf_type type) {
    switch (type) {
        case type_undefined: return 0x00;
        case type_null: return 0x01;
        case type_false: return 0x02;
        case type_true: return 0x03;
        case type_int: return 0x04;
        case type_number: return 0x05;
        case type_string:
        case type_long_string: return 0x06;
        case type_xml_document: return 0x07;
        case type_date: return 0x08;
        case type_array: return 0x09;
        case type_object:
        case type_typed_object:
        case type_ecma_array: return 0x0A;  // an ECMA array goes out as the object it is
        case type_xml: return 0x0B;
        case type_byte_array: return 0x0C;
        default:
            if (type >= type_vector_int && type <= type_dictionary) return 0x0D + (type - type_vector_int);
            return -1;
    }
}

// Encoding numbers entries in order of first appearance; an entry seen
// before in this pass goes out as header (number << 1).
bool put_reference_if_written(std::streambuf& out, std::map<std::int32_t, std::int32_t>& table, std::int32_t key) {
    auto found = table.find(key);
    if (found != table.end()) {
        stream_put_vlu32(out, static_cast<std::uint32_t>(found->second) << 1);
        return true;
    }
    amf_value_pool::enter(table, key, static_cast<std::int32_t>(table.size()));
    return false;
}

void put_inline_bytes(std::streambuf& out, const std::uint8_t* data, std::uint32_t size) {
    stream_put_vlu32(out, size << 1 | 1);
    out.sputn(reinterpret_cast<const char*>(data), size);
}

void amf3_serialize_string(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    const auto& text = pool.get<amf_string_data>(index);
    if (text.length() == 0) {
        stream_put_u8(out, 0x01);
        return;
    }
    if (put_reference_if_written(out, pool.string_table, index)) return;
    put_inline_bytes(out, text.begin(), text.length());
}

// Names always go out inline, each as an entry of its own.
void put_name(std::streambuf& out, amf_value_pool& pool, const std::string& name) {
    amf_string entry(pool, true);
    entry.set(name);
    amf3_serialize_string(out, pool, entry.index);
}

void amf3_serialize_traits(std::streambuf& out, amf_value_pool& pool, std::int32_t traits_index) {
    if (traits_index == -1) {
        // Anonymous traits have no entry; a key no entry can have numbers them.
        const auto key = -2 - static_cast<std::int32_t>(pool.traits_table.size());
        amf_value_pool::enter(pool.traits_table, key, static_cast<std::int32_t>(pool.traits_table.size()));
        stream_put_u8(out, 0x0B);
        stream_put_u8(out, 0x01);
        return;
    }
    const amf_traits_data traits = pool.get<amf_traits_data>(traits_index);
    auto found = pool.traits_table.find(traits_index);
    if (found != pool.traits_table.end()) {
        stream_put_vlu32(out, static_cast<std::uint32_t>(found->second) << 2 | 1);
        return;
    }
    if (traits.externalizable) {
        LOG(WARNING) << "Could not handle externalizable object " << traits.class_name;
        throw still_not_implied();
    }
    amf_value_pool::enter(pool.traits_table, traits_index, static_cast<std::int32_t>(pool.traits_table.size()));
    const auto sealed = static_cast<std::uint32_t>(traits.sealed_names.size());
    stream_put_vlu32(out, 0x03 | (traits.dynamic ? 0x08 : 0) | sealed << 4);
    put_name(out, pool, traits.class_name);
    for (const auto& name : traits.sealed_names) put_name(out, pool, name);
}

void put_object(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    const std::int32_t traits_index = pool.get<amf_object_data>(index).traits;
    stream_put_u8(out, 0x0A);
    if (put_reference_if_written(out, pool.object_table, index)) return;
    amf3_serialize_traits(out, pool, traits_index);
    bool dynamic = true;
    if (traits_index != -1) {
        const amf_traits_data traits = pool.get<amf_traits_data>(traits_index);
        dynamic = traits.dynamic;
        for (const auto& name : traits.sealed_names) {
            const amf_value_slot slot = pool.get<amf_object_data>(index).sealed_members[name];
            amf3_serialize_value(out, pool, slot);
        }
    }
    if (!dynamic) return;
    // Copied: writing names appends entries, which may move this one.
    const amf_member_map members = pool.get<amf_object_data>(index).dynamic_members;
    for (const auto& [name, slot] : members) {
        put_name(out, pool, name);
        amf3_serialize_value(out, pool, slot);
    }
    stream_put_u8(out, 0x01);
}

void put_amf3_array(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    stream_put_u8(out, 0x09);
    if (put_reference_if_written(out, pool.object_table, index)) return;
    const amf_array_data array = pool.get<amf_array_data>(index);
    stream_put_vlu32(out, static_cast<std::uint32_t>(array.dense.size()) << 1 | 1);
    for (const auto& [key, slot] : array.sparse) {
        put_name(out, pool, std::to_string(key));
        amf3_serialize_value(out, pool, slot);
    }
    for (const auto& [key, slot] : array.associative) {
        put_name(out, pool, key);
        amf3_serialize_value(out, pool, slot);
    }
    stream_put_u8(out, 0x01);
    for (const auto& slot : array.dense) amf3_serialize_value(out, pool, slot);
}

void put_date(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    const std::uint64_t bits = pool.get<amf_date_data>(index).bits;
    stream_put_u8(out, 0x08);
    if (put_reference_if_written(out, pool.object_table, index)) return;
    stream_put_u8(out, 0x01);
    stream_put_u64(out, bits);
}

void put_raw(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    const amf_raw_data raw = pool.get<amf_raw_data>(index);
    if (raw.raw_type != type_xml_document && raw.raw_type != type_xml && raw.raw_type != type_byte_array) {
        LOG(ERROR) << "Could not serialize pending type " << raw.raw_type;
        throw serialize_fail();
    }
    stream_put_u8(out, static_cast<std::uint8_t>(amf3_marker_of(static_cast<amf_type>(raw.raw_type))));
    if (put_reference_if_written(out, pool.object_table, index)) return;
    put_inline_bytes(out, raw.begin, static_cast<std::uint32_t>(raw.end - raw.begin));
}

void put_int(std::streambuf& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    if (bits > 0x1FFFFFFF) LOG(WARNING) << "Encode an AMF int larger than 2^29, truncate it";
    stream_put_u8(out, 0x04);
    stream_put_vlu32(out, bits);
}

void put_amf3_number(std::streambuf& out, std::uint64_t wire) {
    stream_put_u8(out, 0x05);
    out.sputn(reinterpret_cast<const char*>(&wire), 8);
}

}  // namespace

void amf3_serialize_entry(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    amf_pool_entry& entry = pool.at(index);
    switch (entry.index()) {
        case 0: stream_put_u8(out, 0x06); return amf3_serialize_string(out, pool, index);
        case 1: throw type_unmatch_fail();
        case 2: return put_object(out, pool, index);
        case 3: return put_amf3_array(out, pool, index);
        case 4: return put_date(out, pool, index);
        default: return put_raw(out, pool, index);
    }
}

void amf3_serialize_value(std::streambuf& out, amf_value_pool& pool, const amf_value_slot& slot) {
    switch (slot.index()) {
        case 0: stream_put_u8(out, 0x00); return;
        case 1: stream_put_u8(out, 0x01); return;
        case 2: return put_int(out, std::get<std::int32_t>(slot));
        case 3: return put_amf3_number(out, std::get<slot_number>(slot).wire);
        case 4: stream_put_u8(out, std::get<slot_bool>(slot).value ? 0x03 : 0x02); return;
        default: return amf3_serialize_entry(out, pool, std::get<slot_reference>(slot).index);
    }
}

void amf_type_base::amf3_serialize(std::streambuf& out) const {
    const int wire_marker = amf3_marker_of(get_type());
    if (wire_marker < 0 || (get_type() >= type_vector_int && get_type() <= type_dictionary)) {
        LOG(ERROR) << "Unsupported type for AMF3 serialization" << static_cast<int>(get_type());
        throw type_unmatch_fail();
    }
    stream_put_u8(out, static_cast<std::uint8_t>(wire_marker));
}

void amf_bool::amf3_serialize(std::streambuf& out) const { stream_put_u8(out, value ? 0x03 : 0x02); }
void amf_int::amf3_serialize(std::streambuf& out) const { put_int(out, value); }
void amf_number::amf3_serialize(std::streambuf& out) const { put_amf3_number(out, value); }
void amf_int64_indouble::amf3_serialize(std::streambuf& out) const {
    stream_put_u8(out, 0x05);
    const std::uint64_t wire = int64_to_number(value);
    out.sputn(reinterpret_cast<const char*>(&wire), 8);
}

void amf_string::amf3_serialize(std::streambuf& out) const {
    pool->get<amf_string_data>(index);
    amf3_serialize_entry(out, *pool, index);
}

void amf_object::amf3_serialize(std::streambuf& out) const { put_object(out, *pool, index); }
void amf_array::amf3_serialize(std::streambuf& out) const { put_amf3_array(out, *pool, index); }
void amf_date::amf3_serialize(std::streambuf& out) const { put_date(out, *pool, index); }

template <amf_type T>
void amf3_apply_raw_type<T>::amf3_serialize(std::streambuf& out) const {
    put_raw(out, *this->pool, this->index);
}

template void amf3_apply_raw_type<type_xml_document>::amf3_serialize(std::streambuf&) const;
template void amf3_apply_raw_type<type_xml>::amf3_serialize(std::streambuf&) const;
template void amf3_apply_raw_type<type_byte_array>::amf3_serialize(std::streambuf&) const;

}  // namespace rtmfplib::amf
