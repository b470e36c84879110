#include "engine/platform/RvnPlatformLog.h"

#include <cstdio>

namespace rvn {

void platformLog(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

std::string statusError(const std::string& url, int status) {
    return "RVN: Error getting " + url + ", HTTP status code " + std::to_string(status);
}

}  // namespace rvn
