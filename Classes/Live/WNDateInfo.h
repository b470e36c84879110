#pragma once
#include <memory>
#include <string>

#include "platform/foundation/Date.h"

// One day tab of the live hall: the day (its midnight) and its title.
class WNDateInfo {
public:
    static std::shared_ptr<WNDateInfo> dateInfoWithDate(foundation::Date date);
    // "06.15 (周一)".
    static std::string titleWithDate(foundation::Date date);

    foundation::Date date;
    std::string title;

    std::string description() const;
};
