#pragma once
#include "NetworkService/API/WNRequest.h"

// What the two logins of the user service's sign-in host share: a valid
// reply's user record ("data"."user", else "data") becomes the current user,
// the rest of "data" is applied to that row, and the row is signed in and
// saved. A reply whose record is refused (not an object, or an id that is
// not text) is a failure: nobody is signed in and the delegate hears of a
// failure with one error.
class WNLoginRequest : public WNRequest {
public:
    // The error a refused user record leaves in errorModel.
    static constexpr const char* kInvalidUserMessage = "invalid user record";

    std::string baseUrl() const override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

protected:
    // Whether the login goes through an external account.
    virtual bool isThirdLogin() const = 0;
};
