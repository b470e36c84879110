#include "platform/net/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace net {

bool HttpHeaders::sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

void HttpHeaders::set(const std::string& name, std::string value) {
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); });
    if (it == fields_.end()) {
        fields_.emplace_back(name, std::move(value));
        return;
    }
    it->second = std::move(value);
    fields_.erase(std::remove_if(std::next(it), fields_.end(), [&](const Field& f) { return sameName(f.first, name); }),
                  fields_.end());
}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::remove(const std::string& name) {
    fields_.erase(
        std::remove_if(fields_.begin(), fields_.end(), [&](const Field& f) { return sameName(f.first, name); }),
        fields_.end());
}

bool HttpHeaders::has(const std::string& name) const { return get(name).has_value(); }

std::optional<std::string> HttpHeaders::get(const std::string& name) const {
    for (const auto& field : fields_) {
        if (sameName(field.first, name)) return field.second;
    }
    return std::nullopt;
}

}  // namespace net
