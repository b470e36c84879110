#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/foundation/Date.h"

namespace logging {

// One log file: where it is, how big it is now and when it was begun.
struct LogFileInfo {
    std::filesystem::path filePath;
    std::string fileName;
    uint64_t fileSize = 0;
    foundation::Date creationDate;
};

}  // namespace logging
