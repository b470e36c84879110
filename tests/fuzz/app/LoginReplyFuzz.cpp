// A login reply comes from the user service: any bytes must either sign in a
// user whose id is non-empty text or leave nobody signed in, without
// crashing or reading out of bounds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNUserLoginAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

namespace {

// The store and the user defaults go to a folder of the run's own, never
// to the user's data folder.
bool setUpStore() {
    auto home = std::filesystem::temp_directory_path() / ("fuzz-login-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("WN_HOME", home.c_str(), 1);
    auto file = home / "Database.sqlite";
    return !coredata::Stack::shared().setupWithStoreFile(file, WNDataModel::make());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUpStore();
    if (!ready) std::abort();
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
    coredata::Stack::shared().defaultContext().reset();
    return 0;
}
