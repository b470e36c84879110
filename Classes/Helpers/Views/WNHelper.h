#pragma once
#include <string>

class WNHelper {
public:
    // The main bundle's "CFBundleShortVersionString".
    static std::string appVersionString();
};
