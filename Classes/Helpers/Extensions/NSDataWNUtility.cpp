#include "Classes/Helpers/Extensions/NSDataWNUtility.h"

#include "platform/foundation/Base64.h"

std::string NSDataWNUtility::base64EncodedString(const std::string& data) {
    return foundation::Base64::encodeText(data);
}
