#pragma once
#include <filesystem>
#include <string>

namespace demo {

// Reading the files the service answers from (fixtures, CDN media).
class DataFiles {
public:
    // The whole file as bytes; throws std::runtime_error when it cannot be read.
    static std::string readWhole(const std::filesystem::path& file);
    // folder / name, for a relative name that stays inside folder; throws
    // std::runtime_error (naming what and the name) otherwise.
    static std::filesystem::path inside(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& what);
};

}  // namespace demo
