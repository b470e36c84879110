#pragma once

#include <cstdint>

namespace storagetest {

inline constexpr uint64_t kMiB = 1048576;

}  // namespace storagetest
