#pragma once
#include <string>

// Addresses of the size variants the picture service keeps of one picture.
class WNImagePath {
public:
    // ".../pic.jpg" with "11" gives ".../pic/11.jpg".
    static std::string regularImagePath(const std::string& address, const std::string& component);
};
