#pragma once
#include <string>

// The text with every line break taken out (titles, shared texts and logged
// error texts are one line).
std::string withoutLineBreaks(std::string text);
