#include <glog/logging.h>

#include "amf.h"
#include "stream_put.h"

namespace rtmfplib::amf {

namespace {

void put_wire_number(std::streambuf& out, std::uint64_t wire) {
    stream_put_u8(out, 0x00);
    out.sputn(reinterpret_cast<const char*>(&wire), 8);
}

void put_string(std::streambuf& out, const std::uint8_t* data, std::uint32_t size) {
    stream_put_u8(out, size < 65536 ? 0x02 : 0x0C);
    write_amf0_utf8(out, data, size);
}

void put_members(std::streambuf& out, amf_value_pool& pool, const amf_member_map& members) {
    for (const auto& [name, slot] : members) {
        write_amf0_utf8(out, name);
        amf0_serialize_value(out, pool, slot);
    }
}

// Objects and arrays share one numbering; an entry already written in this
// pass goes out as a reference. Returns true when that was done.
bool put_reference_if_written(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    auto found = pool.object_table.find(index);
    if (found != pool.object_table.end()) {
        stream_put_u8(out, 0x07);
        stream_put_u16(out, static_cast<std::uint16_t>(found->second));
        return true;
    }
    amf_value_pool::enter(pool.object_table, index, static_cast<std::int32_t>(pool.object_table.size()));
    return false;
}

void put_object_end(std::streambuf& out) {
    const std::uint8_t end[] = {0x00, 0x00, 0x09};
    out.sputn(reinterpret_cast<const char*>(end), 3);
}

void put_object(std::streambuf& out, amf_value_pool& pool, std::int32_t index, bool ecma_array) {
    const amf_object_data& object = pool.get<amf_object_data>(index);
    if (put_reference_if_written(out, pool, index)) return;
    if (ecma_array || object.ecma_array) {
        stream_put_u8(out, 0x08);
        stream_put_u32(out, static_cast<std::uint32_t>(object.dynamic_members.size()));
        put_members(out, pool, object.dynamic_members);
    } else {
        if (object.traits != -1) {
            stream_put_u8(out, 0x10);
            write_amf0_utf8(out, pool.get<amf_traits_data>(object.traits).class_name);
        } else {
            stream_put_u8(out, 0x03);
        }
        put_members(out, pool, object.sealed_members);
        put_members(out, pool, object.dynamic_members);
    }
    put_object_end(out);
}

// An array with string keys, or with holes too long to write one undefined
// each, goes out as an ECMA array keyed by its indices and its strings.
bool needs_ecma_form(const amf_array_data& array) {
    constexpr std::uint64_t longest_hole_run = 65536;
    return !array.associative.empty() ||
           std::uint64_t{array.length} - array.dense.size() > array.sparse.size() + longest_hole_run;
}

void put_array_as_ecma(std::streambuf& out, amf_value_pool& pool, const amf_array_data& array) {
    stream_put_u8(out, 0x08);
    stream_put_u32(out,
                   static_cast<std::uint32_t>(array.dense.size() + array.sparse.size() + array.associative.size()));
    for (std::size_t i = 0; i < array.dense.size(); ++i) {
        write_amf0_utf8(out, std::to_string(i));
        amf0_serialize_value(out, pool, array.dense[i]);
    }
    for (const auto& [i, slot] : array.sparse) {
        write_amf0_utf8(out, std::to_string(i));
        amf0_serialize_value(out, pool, slot);
    }
    put_members(out, pool, array.associative);
    put_object_end(out);
}

void put_array(std::streambuf& out, amf_value_pool& pool, std::int32_t index) {
    // Copied: writing members may grow the pool and move its entries.
    const amf_array_data array = pool.get<amf_array_data>(index);
    if (put_reference_if_written(out, pool, index)) return;
    if (needs_ecma_form(array)) return put_array_as_ecma(out, pool, array);
    stream_put_u8(out, 0x0A);
    stream_put_u32(out, array.length);
    for (const auto& slot : array.dense) amf0_serialize_value(out, pool, slot);
    for (std::uint32_t i = static_cast<std::uint32_t>(array.dense.size()); i < array.length; ++i) {
        auto found = array.sparse.find(i);
        if (found == array.sparse.end()) {
            stream_put_u8(out, 0x06);
        } else {
            amf0_serialize_value(out, pool, found->second);
        }
    }
}

void put_date(std::streambuf& out, std::uint64_t bits) {
    stream_put_u8(out, 0x0B);
    stream_put_u64(out, bits);
    stream_put_u16(out, 0);
}

void put_xml(std::streambuf& out, const amf_raw_data& raw) {
    const auto size = static_cast<std::uint32_t>(raw.end - raw.begin);
    stream_put_u8(out, 0x0F);
    stream_put_u32(out, size);
    out.sputn(reinterpret_cast<const char*>(raw.begin), size);
}

}  // namespace

void amf0_serialize_entry(std::streambuf& out, amf_value_pool& pool, std::int32_t index, bool ecma_array) {
    amf_pool_entry& entry = pool.at(index);
    if (auto* text = std::get_if<amf_string_data>(&entry)) return put_string(out, text->begin(), text->length());
    if (std::holds_alternative<amf_object_data>(entry)) return put_object(out, pool, index, ecma_array);
    if (std::holds_alternative<amf_array_data>(entry)) return put_array(out, pool, index);
    if (auto* date = std::get_if<amf_date_data>(&entry)) return put_date(out, date->bits);
    if (std::holds_alternative<amf_traits_data>(entry)) throw type_unmatch_fail();
    const auto& raw = std::get<amf_raw_data>(entry);
    if (raw.raw_type == type_xml_document) return put_xml(out, raw);
    LOG(ERROR) << "Could not serialize pending type " << raw.raw_type;
    throw serialize_fail();
}

void amf0_serialize_value(std::streambuf& out, amf_value_pool& pool, const amf_value_slot& slot) {
    switch (slot.index()) {
        case 0: stream_put_u8(out, 0x06); return;
        case 1: stream_put_u8(out, 0x05); return;
        case 2: return put_wire_number(out, wire_from_double(std::get<std::int32_t>(slot)));
        case 3: return put_wire_number(out, std::get<slot_number>(slot).wire);
        case 4:
            stream_put_u8(out, 0x01);
            stream_put_u8(out, std::get<slot_bool>(slot).value ? 1 : 0);
            return;
        default: return amf0_serialize_entry(out, pool, std::get<slot_reference>(slot).index);
    }
}

void amf_bool::amf0_serialize(std::streambuf& out) const {
    amf_type_base::amf0_serialize(out);
    stream_put_u8(out, value ? 1 : 0);
}

void amf_int::amf0_serialize(std::streambuf&) const { throw still_not_implied(); }

void amf_number::amf0_serialize(std::streambuf& out) const { put_wire_number(out, value); }

void amf_int64_indouble::amf0_serialize(std::streambuf& out) const {
    stream_put_u8(out, 0x00);
    const std::uint64_t wire = int64_to_number(value);
    out.sputn(reinterpret_cast<const char*>(&wire), 8);
}

void amf_string::amf0_serialize(std::streambuf& out) const { put_string(out, data(), size()); }

void amf0_string::amf0_serialize(std::streambuf& out) const { put_string(out, data, length); }

void amf_object::amf0_serialize(std::streambuf& out) const {
    pool->get<amf_object_data>(index);
    amf0_serialize_entry(out, *pool, index, ecma_array);
}

template <amf_type T>
void amf3_apply_raw_type<T>::amf0_serialize(std::streambuf& out) const {
    amf_type_base::amf0_serialize(out);  // only the XML document has a marker
    const auto size = this->size();
    stream_put_u32(out, size);
    out.sputn(reinterpret_cast<const char*>(this->data()), size);
}

template void amf3_apply_raw_type<type_xml_document>::amf0_serialize(std::streambuf&) const;
template void amf3_apply_raw_type<type_xml>::amf0_serialize(std::streambuf&) const;
template void amf3_apply_raw_type<type_byte_array>::amf0_serialize(std::streambuf&) const;

void amf_array::amf0_serialize(std::streambuf& out) const { put_array(out, *pool, index); }

void amf_date::amf0_serialize(std::streambuf& out) const { put_date(out, value()); }

}  // namespace rtmfplib::amf
