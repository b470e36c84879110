#include "Classes/Helpers/Extensions/NSDataAdditions.h"

#include "Classes/Helpers/Extensions/Util.h"

std::string NSDataAdditions::md5Hash(const std::string& data) { return Util::md5Hash(data); }
