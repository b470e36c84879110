#pragma once
#include <cstdint>
#include <string>

// The kinds of stream the kit plays; plain numbers throughout the kit.
using QMMediaStreamType = uint64_t;
inline constexpr QMMediaStreamType QMMediaStreamTypeVOD = 1001;
inline constexpr QMMediaStreamType QMMediaStreamTypeLive = 1002;
inline constexpr QMMediaStreamType QMMediaStreamTypeStation = 1003;

// "VOD", "LIVE", "STATION", or "N/A" for any other number.
std::string QMMediaStreamTypeName(QMMediaStreamType type);
