#include "Classes/Helpers/Views/WNHelper.h"

#include "platform/foundation/Bundle.h"

std::string WNHelper::appVersionString() { return foundation::Bundle::main().shortVersion(); }
