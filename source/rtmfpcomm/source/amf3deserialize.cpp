#include <glog/logging.h>

#include <charconv>
#include <optional>

#include "amf.h"
#include "byte_reader.h"

namespace rtmfplib::amf {

namespace {

bool amf3_admits(std::uint8_t marker, amf_type type) {
    if (marker == 0x02 || marker == 0x03) return type == type_true || type == type_false || type == type_bool;
    static constexpr amf_type by_marker[] = {
        type_undefined,  type_null,         type_bool,        type_bool,          type_int,           type_number,
        type_string,     type_xml_document, type_date,        type_array,         type_object,        type_xml,
        type_byte_array, type_vector_int,   type_vector_uint, type_vector_double, type_vector_object, type_dictionary};
    return marker < sizeof by_marker / sizeof by_marker[0] && by_marker[marker] == type;
}

std::int32_t number_entry(std::map<std::int32_t, std::int32_t>& table, std::int32_t entry) {
    return amf_value_pool::enter(table, static_cast<std::int32_t>(table.size()), entry);
}

// A count read from the input can never exceed the bytes left to hold it.
void require_available(const byte_reader& reader, std::uint32_t count) {
    if (count > reader.remaining()) throw reader_overbound();
}

std::int32_t read_string_entry(byte_reader& reader, amf_value_pool& pool) {
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.string_table, header >> 1);
    const std::uint32_t size = header >> 1;
    require_available(reader, size);
    const std::int32_t entry = pool.append(amf_string_data{reader.current(), size, false, {}});
    reader.skip(size);
    if (size != 0) number_entry(pool.string_table, entry);
    return entry;
}

std::string read_name(byte_reader& reader, amf_value_pool& pool) {
    const auto& text = pool.get<amf_string_data>(read_string_entry(reader, pool));
    return std::string(reinterpret_cast<const char*>(text.begin()), text.length());
}

std::int32_t read_amf3_date_entry(byte_reader& reader, amf_value_pool& pool) {
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.object_table, header >> 1);
    const std::int32_t entry = number_entry(pool.object_table, pool.append(amf_date_data{}));
    pool.get<amf_date_data>(entry).bits = reader.read_u64();
    return entry;
}

std::int32_t amf3_deserialize_raw(byte_reader& reader, amf_value_pool& pool, amf_type raw_type) {
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.object_table, header >> 1);
    const std::uint32_t size = header >> 1;
    require_available(reader, size);
    const std::int32_t entry =
        number_entry(pool.object_table, pool.append(amf_raw_data{raw_type, reader.current(), reader.current() + size}));
    reader.skip(size);
    return entry;
}

std::int32_t amf3_deserialize_traits(byte_reader& reader, amf_value_pool& pool, std::uint32_t header) {
    if ((header & 2) == 0) {
        const std::int32_t entry = amf_value_pool::lookup(pool.traits_table, header >> 2);
        pool.get<amf_traits_data>(entry);
        return entry;
    }
    const std::int32_t entry = number_entry(pool.traits_table, pool.append(amf_traits_data{}));
    const std::string class_name = read_name(reader, pool);
    if (header & 4) {
        LOG(WARNING) << "Could not handle externalizable object " << class_name;
        throw still_not_implied();
    }
    const std::uint32_t sealed = header >> 4;
    require_available(reader, sealed);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < sealed; ++i) names.push_back(read_name(reader, pool));
    auto& traits = pool.get<amf_traits_data>(entry);
    traits.class_name = class_name;
    traits.dynamic = (header & 8) != 0;
    traits.sealed_names = std::move(names);
    return entry;
}

std::int32_t read_object_entry(byte_reader& reader, amf_value_pool& pool) {
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.object_table, header >> 1);
    amf_depth_guard guard(pool);
    const std::int32_t object = number_entry(pool.object_table, pool.append(amf_object_data{}));
    const std::int32_t traits_entry = amf3_deserialize_traits(reader, pool, header);
    pool.get<amf_object_data>(object).traits = traits_entry;
    // Copied: reading members may grow the pool and move its entries.
    const amf_traits_data traits = pool.get<amf_traits_data>(traits_entry);
    for (const auto& name : traits.sealed_names) {
        amf_value_slot slot;
        amf3_deserialize_value(reader, pool, slot);
        pool.get<amf_object_data>(object).sealed_members[name] = slot;
    }
    if (!traits.dynamic) return object;
    for (;;) {
        std::string name = read_name(reader, pool);
        if (name.empty()) break;
        amf_value_slot slot;
        amf3_deserialize_value(reader, pool, slot);
        pool.get<amf_object_data>(object).dynamic_members[std::move(name)] = slot;
    }
    return object;
}

// An array index is written as a plain decimal number below 2^32 - 1,
// without sign or leading zeros; every other key is associative.
std::optional<std::uint32_t> array_index_of(const std::string& key) {
    if (key.empty() || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (error != std::errc() || end != key.data() + key.size() || value == 0xFFFFFFFF) return std::nullopt;
    return value;
}

std::int32_t read_array_entry(byte_reader& reader, amf_value_pool& pool) {
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.object_table, header >> 1);
    amf_depth_guard guard(pool);
    const std::uint32_t count = header >> 1;
    const std::int32_t array = number_entry(pool.object_table, pool.append(amf_array_data{}));
    for (;;) {
        const std::string key = read_name(reader, pool);
        if (key.empty()) break;
        const std::optional<std::uint32_t> index = array_index_of(key);
        amf_value_slot slot;
        amf3_deserialize_value(reader, pool, slot);
        auto& data = pool.get<amf_array_data>(array);
        if (!index) {
            data.associative[key] = slot;
            continue;
        }
        const std::uint32_t i = *index;
        if (data.length <= i) data.length = i + 1;
        data.min_sparse_index = std::min(data.min_sparse_index, i);
        data.sparse[i] = slot;
    }
    require_available(reader, count);
    std::vector<amf_value_slot> dense(count);
    for (auto& slot : dense) amf3_deserialize_value(reader, pool, slot);
    auto& data = pool.get<amf_array_data>(array);
    if (data.length < count) data.length = count;
    data.dense = std::move(dense);
    data.capacity = count;
    return array;
}

void expect_marker(byte_reader& reader, std::uint8_t expected) {
    if (reader.read_u8() != expected) throw type_unmatch_fail();
}

// Vectors and dictionaries are kept as their bytes; what they hold is still
// read through, so the tables number as if it were used.
std::int32_t read_pending_entry(byte_reader& reader, amf_value_pool& pool, std::uint8_t marker) {
    const std::uint8_t* start = reader.current();
    const std::uint32_t header = reader.read_vlu32();
    if ((header & 1) == 0) return amf_value_pool::lookup(pool.object_table, header >> 1);
    amf_depth_guard guard(pool);
    const auto raw_type = static_cast<amf_type>(type_vector_int + (marker - 0x0D));
    const std::int32_t entry = number_entry(pool.object_table, pool.append(amf_raw_data{raw_type, start, start}));
    const std::uint32_t count = header >> 1;
    reader.read_u8();  // fixed-length or weak-keys flag
    require_available(reader, count);
    if (marker == 0x10) read_name(reader, pool);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (marker == 0x0D || marker == 0x0E) {
            expect_marker(reader, 0x04);
            reader.read_vlu32();
        } else if (marker == 0x0F) {
            expect_marker(reader, 0x05);
            reader.skip(8);
        } else if (marker == 0x10) {
            expect_marker(reader, 0x0A);
            read_object_entry(reader, pool);
        } else {
            amf_value_slot ignored;
            amf3_deserialize_value(reader, pool, ignored);
            amf3_deserialize_value(reader, pool, ignored);
        }
    }
    pool.get<amf_raw_data>(entry).end = reader.current();
    return entry;
}

std::uint64_t read_amf3_number(byte_reader& reader) {
    if (reader.remaining() < 8) throw reader_overbound();
    std::uint64_t wire = 0;
    reader.read_bytes(&wire, 8);
    return wire;
}

}  // namespace

bool amf3_marker_fits(const byte_reader& reader, const amf_type_base& value) {
    return reader.remaining() > 0 && amf3_admits(*reader.current(), value.get_type());
}

void amf_type_base::amf3_deserialize(byte_reader& reader) {
    if (!amf3_marker_fits(reader, *this)) {
        if (reader.remaining() == 0) throw reader_overbound();
        LOG(ERROR) << "Unexpected AMF3 marker " << static_cast<int>(*reader.current());
        throw type_unmatch_fail();
    }
    reader.read_u8();
}

void amf3_deserialize_value(byte_reader& reader, amf_value_pool& pool, amf_value_slot& slot) {
    const std::uint8_t marker = reader.read_u8();
    switch (marker) {
        case 0x00: slot = slot_undefined{}; return;
        case 0x01: slot = slot_null{}; return;
        case 0x02: slot = slot_bool{false}; return;
        case 0x03: slot = slot_bool{true}; return;
        case 0x04: slot = static_cast<std::int32_t>(reader.read_vlu32()); return;
        case 0x05: slot = slot_number{read_amf3_number(reader)}; return;
        case 0x06: slot = slot_reference{read_string_entry(reader, pool)}; return;
        case 0x07: slot = slot_reference{amf3_deserialize_raw(reader, pool, type_xml_document)}; return;
        case 0x08: slot = slot_reference{read_amf3_date_entry(reader, pool)}; return;
        case 0x09: slot = slot_reference{read_array_entry(reader, pool)}; return;
        case 0x0A: slot = slot_reference{read_object_entry(reader, pool)}; return;
        case 0x0B: slot = slot_reference{amf3_deserialize_raw(reader, pool, type_xml)}; return;
        case 0x0C: slot = slot_reference{amf3_deserialize_raw(reader, pool, type_byte_array)}; return;
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11: slot = slot_reference{read_pending_entry(reader, pool, marker)}; return;
        default:
            LOG(ERROR) << "Unexpected amf3 marker in recursive deserialize: " << static_cast<char>(marker);
            throw deserialize_fail();
    }
}

void amf_bool::amf3_deserialize(byte_reader& reader) {
    if (reader.remaining() == 0) throw reader_overbound();
    const std::uint8_t read = *reader.current();
    if (read != 0x02 && read != 0x03) throw type_unmatch_fail();
    reader.read_u8();
    value = read == 0x03;
}

void amf_int::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    value = static_cast<std::int32_t>(reader.read_vlu32());
}

void amf_number::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    value = read_amf3_number(reader);
}

void amf_int64_indouble::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    if (reader.remaining() < 8) throw deserialize_fail();
    value = number_to_int64(read_amf3_number(reader));
}

void amf_string::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    index = read_string_entry(reader, *pool);
    pool->get<amf_string_data>(index);
}

void amf_date::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    index = read_amf3_date_entry(reader, *pool);
    pool->get<amf_date_data>(index);
}

void amf_object::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    index = read_object_entry(reader, *pool);
    pool->get<amf_object_data>(index);
}

void amf_array::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    index = read_array_entry(reader, *pool);
    pool->get<amf_array_data>(index);
}

template <amf_type T>
void amf3_apply_raw_type<T>::amf3_deserialize(byte_reader& reader) {
    amf_type_base::amf3_deserialize(reader);
    this->index = amf3_deserialize_raw(reader, *this->pool, T);
    if (this->pool->template get<amf_raw_data>(this->index).raw_type != T) throw type_unmatch_fail();
}

template <amf_type T>
void amf_pending_type<T>::amf3_deserialize(byte_reader& reader) {
    if (!amf3_marker_fits(reader, *this)) {
        amf_type_base::amf3_deserialize(reader);  // logs and refuses
    }
    const std::uint8_t marker = reader.read_u8();
    this->index = read_pending_entry(reader, *this->pool, marker);
}

}  // namespace rtmfplib::amf

namespace rtmfplib::amf {
template void amf3_apply_raw_type<type_xml_document>::amf3_deserialize(byte_reader&);
template void amf3_apply_raw_type<type_xml>::amf3_deserialize(byte_reader&);
template void amf3_apply_raw_type<type_byte_array>::amf3_deserialize(byte_reader&);
template void amf_pending_type<type_vector_int>::amf3_deserialize(byte_reader&);
template void amf_pending_type<type_vector_uint>::amf3_deserialize(byte_reader&);
template void amf_pending_type<type_vector_double>::amf3_deserialize(byte_reader&);
template void amf_pending_type<type_vector_object>::amf3_deserialize(byte_reader&);
template void amf_pending_type<type_dictionary>::amf3_deserialize(byte_reader&);
}  // namespace rtmfplib::amf
