#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace foundation {

// XML property lists ("-//Apple//DTD PLIST 1.0//EN"), as files and as text.
class PlistSerialization {
public:
    // Fails (nullopt, with a reason) for values a property list cannot
    // hold: null, or texts with control characters or invalid UTF-8.
    static std::optional<std::string> toXml(const PropertyList& value, std::string* error = nullptr);
    // Fails for malformed XML, unknown elements and out-of-range numbers.
    static std::optional<PropertyList> fromXml(const std::string& xml, std::string* error = nullptr);

    // Writes atomically (temporary file, then rename); the old file stays
    // untouched when the value cannot be written.
    static bool writeFile(const PropertyList& value, const std::filesystem::path& path, std::string* error = nullptr);
    static std::optional<PropertyList> readFile(const std::filesystem::path& path, std::string* error = nullptr);
};

}  // namespace foundation
