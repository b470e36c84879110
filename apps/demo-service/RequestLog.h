#pragma once
#include <filesystem>
#include <fstream>

#include "apps/demo-service/DemoRequest.h"

namespace demo {

// Writes one JSON line per request (method, path, query, decoded parameters,
// a form body with
// its password fields masked, headers) to the log file and to
// standard output.
class RequestLog {
public:
    static constexpr const char* kMask = "***";

    explicit RequestLog(const std::filesystem::path& file);  // empty: standard output only
    void record(const DemoRequest& request, int status);

private:
    std::ofstream file_;
};

}  // namespace demo
