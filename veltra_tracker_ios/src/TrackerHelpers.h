#pragma once
#include <cstdint>
#include <string>

namespace veltra {

// Wall-clock milliseconds since the Unix epoch (seconds x 1000 plus
// microseconds / 1000), the unit of every time the tracker reports.
int64_t currentTimeMs();

// A fresh random UUID in canonical text form: 36 characters, upper-case
// hexadecimal in groups 8-4-4-4-12 joined by "-".
std::string newUuidString();

// A copy of text with every occurrence of the character from replaced by to.
std::string replaceAll(const std::string& text, char from, const std::string& to);

// Writes one line "[name] text" to the platform log, text formatted
// printf-style. The format conventionally starts with "%s:" and the
// operation's name.
void trackerLog(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace veltra
