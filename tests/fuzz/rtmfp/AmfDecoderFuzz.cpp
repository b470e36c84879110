// Reads the input as AMF0 and as AMF3 values, as the command and data
// headers, and through the mixed-mode input, then writes back whatever was
// read. Every failure must be one of the codec's own exceptions.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include <glog/logging.h>

#include "amf_io.h"
#include "messages.h"

namespace {

using namespace rtmfplib;
using namespace rtmfplib::amf;

template <class Step>
void guarded(Step step) {
    try {
        step();
    } catch (const amf_fail_base&) {
    } catch (const still_not_implied&) {
    } catch (const reader_overbound&) {
    } catch (const bit7var_overflow&) {
    } catch (const std::bad_variant_access&) {}
}

void read_values(const std::uint8_t* data, std::uint32_t size, bool amf3) {
    amf_value_pool* pool = amf_value_pool::create();
    byte_reader reader(data, size);
    guarded([&] {
        while (reader.remaining() > 0) {
            amf_value_slot slot;
            if (amf3) {
                amf3_deserialize_value(reader, *pool, slot);
            } else {
                amf0_deserialize_value(reader, *pool, slot);
            }
            std::stringbuf out;
            pool->object_table.clear();
            pool->string_table.clear();
            pool->traits_table.clear();
            guarded([&] { amf0_serialize_value(out, *pool, slot); });
            pool->object_table.clear();
            pool->string_table.clear();
            pool->traits_table.clear();
            guarded([&] { amf3_serialize_value(out, *pool, slot); });
        }
    });
    amf_value_pool::destroy(pool);
}

void read_message(const std::uint8_t* data, std::uint32_t size) {
    byte_reader reader(data, size);
    guarded([&] {
        amf_message::amf_msg_type20 command;
        command.decode(reader);
    });
    amf_value_pool* pool = amf_value_pool::create();
    byte_reader mixed(data, size);
    guarded([&] {
        amf_input input(mixed);
        for (int i = 0; i < 8; ++i) {
            amf_object object(*pool, false);
            input.try_read(object);
            amf_int64_indouble number;
            input.try_read(number);
            amf_string text(*pool, false);
            input.try_read(text);
        }
    });
    amf_value_pool::destroy(pool);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FLAGS_minloglevel = 3;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size);
    read_values(data, length, false);
    read_values(data, length, true);
    read_message(data, length);
    return 0;
}
