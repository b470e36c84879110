#include "apps/demo-service/DemoRequest.h"

#include <strings.h>

#include "platform/foundation/Hex.h"

namespace demo {

std::string DemoRequest::percentDecode(const std::string& text, bool plusIsSpace) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        const int escaped = c == '%' ? foundation::Hex::byteAt(text, i + 1) : -1;
        if (escaped >= 0) {
            decoded += static_cast<char>(escaped);
            i += 2;
        } else {
            decoded += (plusIsSpace && c == '+') ? ' ' : c;
        }
    }
    return decoded;
}

Fields DemoRequest::parseForm(const std::string& text) {
    Fields items;
    size_t start = 0;
    while (start < text.size()) {
        size_t amp = text.find('&', start);
        std::string item = text.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!item.empty()) {
            size_t eq = item.find('=');
            items.emplace_back(percentDecode(item.substr(0, eq), true),
                               eq == std::string::npos ? "" : percentDecode(item.substr(eq + 1), true));
        }
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return items;
}

void DemoRequest::parseTarget() {
    size_t mark = target.find('?');
    path = percentDecode(target.substr(0, mark), false);
    query = mark == std::string::npos ? "" : target.substr(mark + 1);
    queryItems = parseForm(query);
}

std::optional<std::string> DemoRequest::formValue(const std::string& name) const {
    for (const auto& [key, value] : parseForm(body))
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> DemoRequest::queryValue(const std::string& name) const {
    for (const auto& [key, value] : queryItems)
        if (key == name) return value;
    return std::nullopt;
}

std::optional<std::string> DemoRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

}  // namespace demo
