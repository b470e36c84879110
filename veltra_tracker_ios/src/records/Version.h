#pragma once
#include <cstdint>
#include <string>

namespace veltra {

// A version number in parts; -1 marks a number that is not set.
struct Version {
    int32_t major = -1;
    int32_t minor = -1;
    int32_t patch = -1;
    std::string build;
    std::string version;  // the version as free text

    // All three numbers set, or a free text given.
    bool hasRequiredFields() const;
    // The parts one after the other with no separator: the three numbers
    // (all left out while major is not set), then build, then the free text.
    std::string toString() const;

    void setNumbers(int32_t newMajor, int32_t newMinor, int32_t newPatch);
    void setNumbers(int32_t newMajor, int32_t newMinor, int32_t newPatch, const std::string& newBuild);
    // A version known only as text: the numbers and build are cleared.
    void setText(const std::string& text);
};

}  // namespace veltra
