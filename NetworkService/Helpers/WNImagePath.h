#pragma once
#include <string>

// Addresses of the size variants the picture service keeps of one picture.
class WNImagePath {
public:
    // ".../pic.jpg" with "11" gives ".../pic/11.jpg".
    static std::string regularImagePath(const std::string& address, const std::string& component);
    // The 100 x 100 variant ("11_100_100") of a logo or photo; an address
    // that already names it stays as it is.
    static std::string sizedVariant(const std::string& address);
    static constexpr const char* kSquareVariant = "11_100_100";
};
