#pragma once
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// A user of the service: the signed-in account, or users met in chat rooms.
// Records are matched to rows on their id ("user_id", else "uid", else
// "userid"); a record is applied only when that id, or the row's own id
// when the record names none, is non-empty text.
class UserInfo : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "UserInfo";
    // The attributes that hold credentials: cleared when the user signs out.
    static constexpr const char* kTokenAttributes[] = {"ossToken", "tvToken", "thirdToken"};
    static void describe(coredata::Model& model);

    // Text attributes; none when missing.
    std::optional<std::string> text(const std::string& key) const;
    std::optional<std::string> userId() const { return text("userId"); }
    std::optional<std::string> ossToken() const { return text("ossToken"); }
    std::optional<std::string> thirdToken() const { return text("thirdToken"); }
    bool loginState() const { return boolValue("loginState"); }

    // Applies a copy of the record in which a stored picture and, for
    // records that name the user by "uid", a stored nickname win over the
    // record's "icon" and "nickname".
    bool importValuesForKeys(const nlohmann::json& record) override;
    bool shouldImport(const nlohmann::json& record) override;

private:
    bool hasText(const std::string& key) const;
};
