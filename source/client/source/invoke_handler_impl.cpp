#include "invoke_handler_impl.h"

#include <array>
#include <memory>

#include "amf_io.h"
#include "client_lock_guard.h"
#include "decode_or_log.h"
#include "farpeer_invoke_handler.h"
#include "messages.h"
#include "rtmfp_message.h"

namespace rtmfplib_client {

namespace {

namespace amf = rtmfplib::amf;

struct pool_deleter {
    void operator()(amf::amf_value_pool* pool) const { amf::amf_value_pool::destroy(pool); }
};

// The name of the command or data message; byte reader left after its header.
std::string decode_invoke_header(rtmfplib::byte_reader& reader, bool data_mode) {
    if (data_mode) {
        rtmfplib::amf_message::amf_msg_type15 header;
        header.decode(reader);
        return header.name;
    }
    rtmfplib::amf_message::amf_msg_type17 header;
    header.decode(reader);
    return header.name;
}

// A command carries an object (or a null) before its parameters.
void skip_command_object(amf::amf_input& input, amf::amf_value_pool& pool) {
    amf::amf_object object(pool, false);
    input.try_read(object);
    if (object.is_valid()) return;
    amf::amf_null null;
    if (input.skip_amf3_switch()) {
        null.amf3_deserialize(input.reader);
    } else {
        null.amf0_deserialize(input.reader);
    }
}

void decode_param(amf::amf_input& input, amf::amf_type_base& value) {
    if (input.skip_amf3_switch()) {
        value.amf3_deserialize(input.reader);
    } else {
        value.amf0_deserialize(input.reader);
    }
}

// Decodes the parameters and calls the handler; throws when a parameter
// could not be had or decoded.
void decode_and_invoke(farpeer_invoke_handler& handler, rtmfplib::byte_reader& reader, amf::amf_value_pool& pool,
                       bool data_mode) {
    amf::amf_input input(reader);
    if (!data_mode) skip_command_object(input, pool);
    unsigned count = handler.param_count();
    if (count > invoke_handler_impl::max_params) {
        LOG(WARNING) << "Message invoking require more than 32 parameters ";
        count = invoke_handler_impl::max_params;
    }
    std::array<amf::amf_type_base*, invoke_handler_impl::max_params> params{};
    for (unsigned index = 0; index < count; ++index) {
        params[index] = handler.assign_param(index, &pool);
        // A handler without a value for a parameter it asked for is its own
        // fault; the message is refused rather than decoded into nothing.
        if (params[index] == nullptr) throw amf::object_error();
        decode_param(input, *params[index]);
    }
    handler.f(count, params.data());
}

}  // namespace

void invoke_handler_impl::add_handler(const char* name, farpeer_invoke_handler* handler) {
    handlers.emplace(name ? name : "", handler);
}

void invoke_handler_impl::dispatch(const handler_map& handlers, const rtmfplib::Message& message,
                                   client_lock_guard& guard, bool data_mode) {
    rtmfplib::byte_reader reader(message.data(), static_cast<std::uint32_t>(message.size()));
    std::string name;
    if (!decode_or_log("netstream decode message header fail ",
                       [&] { name = decode_invoke_header(reader, data_mode); }))
        return;
    auto found = handlers.find(name);
    if (found == handlers.end() || found->second == nullptr) {
        LOG(INFO) << "could not find handler " << name << " in this netstream ";
        return;
    }
    farpeer_invoke_handler& handler = *found->second;
    std::unique_ptr<amf::amf_value_pool, pool_deleter> pool(amf::amf_value_pool::create());
    guard.unlock();
    decode_or_log("netstream decode message fail ", [&] { decode_and_invoke(handler, reader, *pool, data_mode); });
    guard.relock();
}

}  // namespace rtmfplib_client
