#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace rtmfplib {

class Core_Interface;
class rtmfpstack;

namespace impl {

using core_factory = Core_Interface* (*)();
using interface_factory = rtmfpstack* (*)(Core_Interface* core);

// An entry with version 0 ends its table's search.
template <class Factory>
struct registry_entry {
    std::uint32_t version = 0;
    Factory factory = nullptr;
};

using core_table = std::array<registry_entry<core_factory>, 256>;
using interface_table = std::array<registry_entry<interface_factory>, 32>;

// The implementations a stack can be built from: tables by generation (1 and
// 2), and for interfaces also by mode (0 and 1).
struct stack_registry {
    std::array<core_table, 2> cores{};
    std::array<std::array<interface_table, 2>, 2> interfaces{};  // [mode][generation - 1]

    // The process's registry.
    static stack_registry& instance();

    // The core closest to version, generation 2 first where asked for; the
    // arguments are updated to what was found. Null when none.
    core_factory find_core(std::uint32_t& version, std::uint32_t& generation) const;
    // The interface closest to version, mode 1 falling back to mode 0.
    interface_factory find_interface(std::uint32_t& version, std::uint32_t& generation, std::uint32_t& mode) const;

    struct factories {
        core_factory core = nullptr;
        interface_factory interface = nullptr;
    };
    // Both halves of a stack; the version the core search settled on is the
    // one the interface search asks for. Logs what it could not find.
    std::optional<factories> select(std::uint32_t& version, std::uint32_t& generation, std::uint32_t& mode) const;
};

}  // namespace impl
}  // namespace rtmfplib
