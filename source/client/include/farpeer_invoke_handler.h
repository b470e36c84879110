#pragma once

namespace rtmfplib::amf {
class amf_type_base;
class amf_value_pool;
}  // namespace rtmfplib::amf

// A named call that the server or a far peer makes on this end. The handler
// supplies the value objects its parameters are decoded into.
namespace rtmfplib_client {

class farpeer_invoke_handler {
public:
    virtual unsigned param_count() = 0;
    // The value that parameter number index is decoded into; complex values
    // live in the pool. Called for every index below param_count().
    virtual rtmfplib::amf::amf_type_base* assign_param(unsigned index, rtmfplib::amf::amf_value_pool* pool) = 0;
    // The call itself; the values and the pool are valid only during it.
    virtual void f(unsigned count, rtmfplib::amf::amf_type_base** values) = 0;

protected:
    ~farpeer_invoke_handler() = default;
};

}  // namespace rtmfplib_client
