#include "NetworkService/API/WNUserLoginAPI.h"

std::optional<WNRequest::Parameters> WNUserLoginAPI::requestArgument() {
    return Parameters{{"loginname", loginname}, {"password", password}};
}
