#include <algorithm>
#include <cctype>

#include "Classes/Helpers/WNUtitiesMethod.h"

namespace {

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The numbers of a dotted version: "1.10.0" gives 1, 10, 0.
std::vector<long> versionNumbers(const std::string& version) {
    std::vector<long> numbers;
    size_t at = 0;
    while (at <= version.size()) {
        size_t dot = version.find('.', at);
        std::string part = version.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        long value = 0;
        for (char c : part) {
            if (!std::isdigit(static_cast<unsigned char>(c))) break;
            value = value * 10 + (c - '0');
            if (value > 1000000000) break;
        }
        numbers.push_back(value);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return numbers;
}

}  // namespace

bool WNUtitiesMethod::isWebAddress(const std::string& address) {
    size_t separator = address.find("://");
    if (separator == std::string::npos) return false;
    std::string scheme = lowered(address.substr(0, separator));
    if (scheme != "http" && scheme != "https") return false;
    size_t hostStart = separator + 3;
    return hostStart < address.size() && address[hostStart] != '/';
}

int WNUtitiesMethod::compareVersions(const std::string& version, const std::string& other) {
    std::vector<long> a = versionNumbers(version), b = versionNumbers(other);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        long left = i < a.size() ? a[i] : 0, right = i < b.size() ? b[i] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}
