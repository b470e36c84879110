#pragma once
#include <string>

// Why a registry operation was refused.
struct KJAnalyticsError {
    // -1: a provider of that class is already registered; -2: no provider.
    long code = 0;
    std::string description;
};
