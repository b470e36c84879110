#include "veltra_tracker_ios/src/records/Version.h"

namespace veltra {

bool Version::hasRequiredFields() const { return (major >= 0 && minor >= 0 && patch >= 0) || !version.empty(); }

std::string Version::toString() const {
    std::string text;
    if (major >= 0) text = std::to_string(major) + std::to_string(minor) + std::to_string(patch);
    return text + build + version;
}

void Version::setNumbers(int32_t newMajor, int32_t newMinor, int32_t newPatch) {
    major = newMajor;
    minor = newMinor;
    patch = newPatch;
}

void Version::setNumbers(int32_t newMajor, int32_t newMinor, int32_t newPatch, const std::string& newBuild) {
    setNumbers(newMajor, newMinor, newPatch);
    build = newBuild;
}

void Version::setText(const std::string& text) {
    setNumbers(-1, -1, -1, "");
    version = text;
}

}  // namespace veltra
