#include "NetworkService/Helpers/WNImagePath.h"

std::string WNImagePath::regularImagePath(const std::string& address, const std::string& component) {
    size_t slash = address.rfind('/');
    size_t dot = address.rfind('.');
    bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string stem = hasExtension ? address.substr(0, dot) : address;
    std::string extension = hasExtension ? address.substr(dot) : "";
    return stem + "/" + component + extension;
}

std::string WNImagePath::sizedVariant(const std::string& address) {
    size_t slash = address.rfind('/');
    std::string last = slash == std::string::npos ? address : address.substr(slash + 1);
    if (last.find(std::string(kSquareVariant) + ".") != std::string::npos) return address;
    return regularImagePath(address, kSquareVariant);
}
