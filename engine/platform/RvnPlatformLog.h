#pragma once
#include <string>

namespace rvn {

// The application-side wrapper's own log lines, kept apart from the engine
// log: they go to the platform log (standard error).
void platformLog(const std::string& text);

// "RVN: Error getting <url>, HTTP status code <status>" (0: no answer).
std::string statusError(const std::string& url, int status);

}  // namespace rvn
