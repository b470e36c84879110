#pragma once
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class UserInfo;

// Users met in a chat room, as UserInfo rows of the default context. A
// record from a chat server describes somebody else: only what the room
// shows of a user is taken from it (id, name, picture, badge, side, gender),
// so a server can neither plant credentials in a row nor sign an account
// in or out. The signed-in account's own row takes its name, picture and
// side from the room but never its role.
class WNChatUsers {
public:
    // The row of the record's account (found or made); null for a record
    // without an id, or with no store set up.
    static std::shared_ptr<UserInfo> importUser(const nlohmann::json& record);
    // A room's user list is as long as its server makes it: beyond this
    // many records the rest is not imported.
    static constexpr size_t kMaxUsers = 200;

    // Every record of an array that gives a row, in order, up to kMaxUsers.
    static std::vector<std::shared_ptr<UserInfo>> importUsers(const nlohmann::json& records);
    // The part of a record the import takes.
    static nlohmann::json publicFields(const nlohmann::json& record, bool isSignedInAccount);
};
