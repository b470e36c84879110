#include "Classes/Helpers/Extensions/NSStringMD5.h"

#include "Classes/Helpers/Extensions/Util.h"

std::string NSStringMD5::md5(const std::string& text) { return Util::md5Hash(text); }
