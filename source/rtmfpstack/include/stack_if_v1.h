#pragma once

namespace rtmfplib {
class Core_Interface;
class rtmfpstack;
}  // namespace rtmfplib

namespace rtmfplib::stack_if::st {

// The registered interface factory of version 1: a stack object bound to the
// given core, which it owns from then on. Null (and the core deleted) when
// the core cannot be wired.
rtmfpstack* create_interface(Core_Interface* core);

}  // namespace rtmfplib::stack_if::st
