#include "apps/demo-service/RequestLog.h"

#include <iostream>

#include <nlohmann/json.hpp>

namespace demo {

RequestLog::RequestLog(const std::filesystem::path& file) {
    if (!file.empty()) file_.open(file, std::ios::app);
}

void RequestLog::record(const DemoRequest& request, int status) {
    nlohmann::json line = {{"method", request.method}, {"path", request.path}, {"query", request.query},
                           {"status", status}};
    line["params"] = nlohmann::json::object();
    for (const auto& [name, value] : request.queryItems) line["params"][name] = value;
    line["headers"] = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) line["headers"][name] = value;
    // Bytes that are not UTF-8 are replaced rather than stopping the log.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::cout << text << std::endl;
    if (file_) file_ << text << std::endl;
}

}  // namespace demo
