#pragma once
#include <optional>
#include <string>

#include "platform/coredata/ManagedObject.h"

namespace coredata { class Model; }

// A user of the service: the signed-in account, or users met in chat rooms.
class UserInfo : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "UserInfo";
    static void describe(coredata::Model& model);

    // Text attributes; none when missing.
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::string> userId() const { return text("userId"); }
    std::optional<std::string> ossToken() const { return text("ossToken"); }
    bool loginState() const { return boolValue("loginState"); }
};
