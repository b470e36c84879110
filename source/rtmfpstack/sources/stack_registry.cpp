#include "stack_registry.h"

#include <glog/logging.h>

#include <cstdlib>

namespace rtmfplib::impl {
namespace {

// The entry whose version is closest to the one asked for; the earlier entry
// wins a tie.
template <class Table>
auto find_closest(const Table& table, std::uint32_t& version) -> decltype(table[0].factory) {
    const auto* kept = static_cast<decltype(&table[0])>(nullptr);
    std::int64_t kept_distance = 0;
    for (const auto& entry : table) {
        if (entry.version == 0) break;
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(entry.version) - version);
        if (!kept || distance < kept_distance) {
            kept = &entry;
            kept_distance = distance;
        }
    }
    if (!kept) return nullptr;
    if (kept->version != version) {
        LOG(INFO) << "Use ver " << kept->version << " for requested version " << version;
        version = kept->version;
    }
    return kept->factory;
}

// Generation 2 is searched only when asked for; anything else falls back to
// generation 1.
template <class Tables>
auto find_by_generation(const Tables& by_generation, std::uint32_t& version, std::uint32_t& generation)
    -> decltype(by_generation[0][0].factory) {
    if (generation >= 2) {
        if (auto found = find_closest(by_generation[1], version)) return found;
    }
    generation = 1;
    return find_closest(by_generation[0], version);
}

}  // namespace

stack_registry& stack_registry::instance() {
    static stack_registry registry;
    return registry;
}

core_factory stack_registry::find_core(std::uint32_t& version, std::uint32_t& generation) const {
    return find_by_generation(cores, version, generation);
}

interface_factory stack_registry::find_interface(std::uint32_t& version, std::uint32_t& generation,
                                                 std::uint32_t& mode) const {
    if (mode == 1) {
        if (auto found = find_by_generation(interfaces[1], version, generation)) return found;
        mode = 0;
    }
    if (mode != 0) return nullptr;
    return find_by_generation(interfaces[0], version, generation);
}

std::optional<stack_registry::factories> stack_registry::select(std::uint32_t& version, std::uint32_t& generation,
                                                                std::uint32_t& mode) const {
    factories found;
    found.core = find_core(version, generation);
    if (!found.core) {
        LOG(ERROR) << "Could not find any implents for rtmfpstack core";
        return std::nullopt;
    }
    found.interface = find_interface(version, generation, mode);
    if (!found.interface) {
        LOG(ERROR) << "Could not find any implents for rtmfpstack";
        return std::nullopt;
    }
    return found;
}

}  // namespace rtmfplib::impl
