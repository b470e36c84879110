// A login reply comes from the user service: any bytes must either sign in a
// user whose id is non-empty text or leave nobody signed in, without
// crashing or reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNUserLoginAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "tests/fuzz/app/ModelReplies.h"

using fuzzsupport::ModelReplies;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ModelReplies::setUp("login");
    auto reply = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (reply.is_discarded()) return 0;
    auto& users = UserManager::sharedInstance();
    users.setUserInfo(nullptr);
    auto login = WNRequest::createRequestWithDelegate<WNUserLoginAPI>(nullptr);
    login->parseModel(reply);
    if (users.isSignedIn()) {
        auto id = users.userInfo()->userId();
        if (!id || id->empty()) std::abort();
    }
    users.setUserInfo(nullptr);
    ModelReplies::settle();
    return 0;
}
