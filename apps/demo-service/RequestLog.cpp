#include "apps/demo-service/RequestLog.h"

#include <algorithm>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {

namespace {

// A form body as sent, with the value of each form field that holds a password
// or a client secret masked: the log shows what a client sent without keeping its secrets.
std::string loggedBody(const DemoRequest& request) {
    std::string body = request.body;
    for (const char* field : {"password=", "pwd=", "client_secret="}) {
        for (size_t at = body.find(field); at != std::string::npos; at = body.find(field, at + 1)) {
            if (at != 0 && body[at - 1] != '&') continue;
            size_t start = at + std::char_traits<char>::length(field);
            size_t end = std::min(body.find('&', start), body.size());
            if (end > start) body.replace(start, end - start, RequestLog::kMask);
        }
    }
    return body;
}

}  // namespace

RequestLog::RequestLog(const std::filesystem::path& file) {
    if (!file.empty()) file_.open(file, std::ios::app);
}

void RequestLog::record(const DemoRequest& request, int status) {
    nlohmann::json line = {
        {"method", request.method}, {"path", request.path}, {"query", request.query}, {"status", status}};
    line["params"] = nlohmann::json::object();
    for (const auto& [name, value] : request.queryItems) line["params"][name] = value;
    auto type = request.header("Content-Type").value_or("");
    if (!request.body.empty() && type.rfind("application/x-www-form-urlencoded", 0) == 0)
        line["body"] = loggedBody(request);
    line["headers"] = nlohmann::json::object();
    for (const auto& [name, value] : request.headers) line["headers"][name] = value;
    // Bytes that are not UTF-8 are replaced rather than stopping the log.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::cout << text << std::endl;
    if (file_) file_ << text << std::endl;
}

}  // namespace demo
