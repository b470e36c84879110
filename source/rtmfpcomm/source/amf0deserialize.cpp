#include <glog/logging.h>

#include "amf.h"
#include "byte_reader.h"

namespace rtmfplib::amf {

namespace {

std::int32_t read_string_entry(byte_reader& reader, amf_value_pool& pool, bool long_length) {
    const amf0_sole_string text = read_amf0_utf8(reader, long_length);
    return pool.append(amf_string_data{text.data, text.length, false, {}});
}

std::int32_t read_date_entry(byte_reader& reader, amf_value_pool& pool) {
    const std::uint64_t bits = reader.read_u64();
    reader.read_u16();  // time zone, unused
    return pool.append(amf_date_data{bits});
}

std::int32_t read_xml_entry(byte_reader& reader, amf_value_pool& pool) {
    const amf0_sole_string text = read_amf0_utf8(reader, true);
    return pool.append(amf_raw_data{type_xml_document, text.data, text.data + text.length});
}

std::uint64_t read_wire_number(byte_reader& reader) {
    if (reader.remaining() < 8) throw reader_overbound();
    std::uint64_t wire = 0;
    reader.read_bytes(&wire, 8);
    return wire;
}

void read_members(byte_reader& reader, amf_value_pool& pool, std::int32_t object) {
    for (;;) {
        const amf0_sole_string name = read_amf0_utf8(reader);
        if (name.length == 0) break;
        amf_value_slot slot;
        amf0_deserialize_value(reader, pool, slot);
        // Looked up again: reading the value may have grown the pool.
        auto& members = pool.get<amf_object_data>(object).dynamic_members;
        members[std::string(reinterpret_cast<const char*>(name.data), name.length)] = slot;
    }
}

void require_object_end(byte_reader& reader) {
    amf_object_end end;
    end.amf0_deserialize(reader);
}

}  // namespace

std::int32_t amf0_read_object_body(byte_reader& reader, amf_value_pool& pool, std::uint8_t marker) {
    amf_depth_guard guard(pool);
    const std::int32_t object = pool.append(amf_object_data{});
    amf_value_pool::enter(pool.object_table, static_cast<std::int32_t>(pool.object_table.size()), object);
    if (marker == 0x10) {
        const amf0_sole_string class_name = read_amf0_utf8(reader);
        amf_traits_data traits{
            true, false, std::string(reinterpret_cast<const char*>(class_name.data), class_name.length), {}};
        const std::int32_t entry = pool.append(std::move(traits));
        amf_value_pool::enter(pool.traits_table, static_cast<std::int32_t>(pool.traits_table.size()), entry);
        pool.get<amf_object_data>(object).traits = entry;
    }
    if (marker == 0x08) {
        // The count is only a hint, and writers disagree on it (some write
        // 0): the members run to the end marker, as in an object.
        reader.read_u32();
        pool.get<amf_object_data>(object).ecma_array = true;
    }
    read_members(reader, pool, object);
    require_object_end(reader);
    return object;
}

std::int32_t amf0_read_array_body(byte_reader& reader, amf_value_pool& pool) {
    amf_depth_guard guard(pool);
    const std::uint32_t count = reader.read_u32();
    // Every element takes at least its marker byte.
    if (count > reader.remaining()) throw reader_overbound();
    const std::int32_t array = pool.append(amf_array_data{});
    amf_value_pool::enter(pool.object_table, static_cast<std::int32_t>(pool.object_table.size()), array);
    std::vector<amf_value_slot> elements(count);
    for (auto& element : elements) amf0_deserialize_value(reader, pool, element);
    auto& data = pool.get<amf_array_data>(array);
    data.dense = std::move(elements);
    data.capacity = count;
    data.length = count;
    return array;
}

void amf0_deserialize_value(byte_reader& reader, amf_value_pool& pool, amf_value_slot& slot) {
    const std::uint8_t marker = reader.read_u8();
    switch (marker) {
        case 0x00: slot = slot_number{read_wire_number(reader)}; return;
        case 0x01: slot = slot_bool{reader.read_u8() != 0}; return;
        case 0x02: slot = slot_reference{read_string_entry(reader, pool, false)}; return;
        case 0x0C: slot = slot_reference{read_string_entry(reader, pool, true)}; return;
        case 0x03:
        case 0x08:
        case 0x10: slot = slot_reference{amf0_read_object_body(reader, pool, marker)}; return;
        case 0x0A: slot = slot_reference{amf0_read_array_body(reader, pool)}; return;
        case 0x0B: slot = slot_reference{read_date_entry(reader, pool)}; return;
        case 0x0F: slot = slot_reference{read_xml_entry(reader, pool)}; return;
        case 0x05: slot = slot_null{}; return;
        case 0x06: slot = slot_undefined{}; return;
        case 0x07: slot = slot_reference{amf_value_pool::lookup(pool.object_table, reader.read_u16())}; return;
        default:
            LOG(ERROR) << "Unexpected amf0 marker in recursive deserialize: " << static_cast<char>(marker);
            throw deserialize_fail();
    }
}

void amf_bool::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    value = reader.read_u8() != 0;
}

void amf_int::amf0_deserialize(byte_reader&) { throw still_not_implied(); }

void amf_number::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    value = read_wire_number(reader);
}

void amf_int64_indouble::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    if (reader.remaining() < 8) throw deserialize_fail();
    value = number_to_int64(read_wire_number(reader));
}

void amf_string::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    index = read_string_entry(reader, *pool, marker == 0x0C);
}

void amf0_string::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    static_cast<amf0_sole_string&>(*this) = read_amf0_utf8(reader, marker == 0x0C);
}

void amf_date::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    index = read_date_entry(reader, *pool);
}

namespace {

// A reference marker binds the handle to an entry read earlier in this
// message, which must be of the handle's own kind.
template <class Kind>
std::int32_t bind_reference(byte_reader& reader, amf_value_pool& pool) {
    const std::int32_t entry = amf_value_pool::lookup(pool.object_table, reader.read_u16());
    pool.get<Kind>(entry);
    return entry;
}

}  // namespace

void amf_object::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    if (is_reference) {
        index = bind_reference<amf_object_data>(reader, *pool);
        return;
    }
    const std::uint8_t read_marker = marker;
    index = amf0_read_object_body(reader, *pool, read_marker);
    if (read_marker == 0x08) ecma_array = true;
}

void amf_array::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    if (is_reference) {
        index = bind_reference<amf_array_data>(reader, *pool);
        return;
    }
    index = amf0_read_array_body(reader, *pool);
}

}  // namespace rtmfplib::amf

namespace rtmfplib::amf {

// Only the XML document has an AMF0 form; the base marker test refuses the
// others.
template <amf_type T>
void amf3_apply_raw_type<T>::amf0_deserialize(byte_reader& reader) {
    amf_type_base::amf0_deserialize(reader);
    const amf0_sole_string text = read_amf0_utf8(reader, true);
    this->index = this->pool->append(amf_raw_data{T, text.data, text.data + text.length});
}

template void amf3_apply_raw_type<type_xml_document>::amf0_deserialize(byte_reader&);
template void amf3_apply_raw_type<type_xml>::amf0_deserialize(byte_reader&);
template void amf3_apply_raw_type<type_byte_array>::amf0_deserialize(byte_reader&);

}  // namespace rtmfplib::amf
