#include "NetworkService/Helpers/WNSingleLine.h"

#include <algorithm>

std::string withoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}
