#pragma once

namespace rvntest {

// Start-up parameters of an engine that logs nothing and takes any free port.
inline constexpr const char* kQuiet = "log_type=0&port=0&app_id=4000";

}  // namespace rvntest
