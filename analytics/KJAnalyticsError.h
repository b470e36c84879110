#pragma once
#include <memory>
#include <string>

#include "platform/net/NetError.h"

// An error the application reports to analytics, under its own identifier.
class KJAnalyticsError {
public:
    static std::shared_ptr<KJAnalyticsError> analyticsErrorWithIdentifier(std::string identifier,
                                                                          net::Error originalError) {
        return std::make_shared<KJAnalyticsError>(KJAnalyticsError{std::move(identifier), std::move(originalError)});
    }

    std::string identifier;
    net::Error originalError;
};
