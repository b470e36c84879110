#pragma once
#include <exception>

#include "byte_errors.h"

// The codec's failures. Callers catch them per message: a bad message is
// reported and dropped, nothing else is lost.
namespace rtmfplib {

class still_not_implied : public std::exception {
public:
    const char* what() const noexcept override { return "Call a function which is still not implied"; }
};

}  // namespace rtmfplib

namespace rtmfplib::amf {

class amf_fail_base : public std::exception {};

class deserialize_fail : public amf_fail_base {
public:
    const char* what() const noexcept override { return "AMF Deserialize failure"; }
};

class serialize_fail : public amf_fail_base {
public:
    const char* what() const noexcept override { return "AMF serialize failure"; }
};

class type_unmatch_fail : public amf_fail_base {
public:
    const char* what() const noexcept override { return "AMF type unmatch"; }
};

class reference_fail : public amf_fail_base {
public:
    const char* what() const noexcept override { return "AMF reference error"; }
};

class object_error : public amf_fail_base {
public:
    const char* what() const noexcept override { return "AMF object acess error"; }
};

}  // namespace rtmfplib::amf
