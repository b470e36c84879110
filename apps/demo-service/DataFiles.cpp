#include "apps/demo-service/DataFiles.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace demo {

std::string DataFiles::readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::filesystem::path DataFiles::inside(const std::filesystem::path& folder, const std::string& name,
                                        const std::string& what) {
    std::filesystem::path relative(name);
    if (name.empty() || relative.is_absolute() || name.find("..") != std::string::npos)
        throw std::runtime_error(what + " outside its folder: " + name);
    return folder / relative;
}

}  // namespace demo
