#pragma once
#include <string>

#include "QMMediaPlayerKit/Classes/UI/PXBulletModel.h"

// A chat message as a bullet: who sent it and for which side.
class WNBubbletModel : public PXBulletModel {
public:
    static constexpr const char* kRoleVerified = "1";
    static constexpr const char* kRoleOperator = "2";
    static constexpr const char* kCampNone = "0";

    std::string role;   // "1" a verified user, "2" an operator, else ordinary
    std::string image;  // URL of the logo of the sender's side
    std::string camp;   // "1" home, "2" away, "0" none
    bool isMineBullet = false;
};
