#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

// A process-wide registry of small dictionaries, one per id.
class HallMatchInfo {
public:
    using Dictionary = foundation::PropertyList::Dictionary;

    static HallMatchInfo& sharedInstance();
    // The dictionary of the id, made empty on first use; null for no id.
    static Dictionary* matchInfoWithId(const std::optional<std::string>& identifier);

    std::map<std::string, Dictionary> hallInfo;
};
