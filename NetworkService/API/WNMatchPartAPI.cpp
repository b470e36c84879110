#include "NetworkService/API/WNMatchPartAPI.h"

std::optional<WNRequest::Parameters> WNMatchPartAPI::requestArgument() {
    requestParam()["caller"] = "1014";
    return requestParam();
}
