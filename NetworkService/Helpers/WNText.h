#pragma once
#include <string>

// The text with every line break taken out (titles, shared texts and logged
// error texts are one line).
std::string withoutLineBreaks(std::string text);

// Equal but for the case of ASCII letters (the service's competition and
// sport names, "NBA" or "nba").
bool equalsIgnoringCase(const std::string& text, const std::string& other);
