#pragma once
#include <cstdint>

// The player's states; plain numbers throughout the kit and the player page.
using QMMediaPlayerState = int64_t;
inline constexpr QMMediaPlayerState QMMediaPlayerStateIdle = 0;
inline constexpr QMMediaPlayerState QMMediaPlayerStateBuffering = 1;
inline constexpr QMMediaPlayerState QMMediaPlayerStatePlaying = 2;
inline constexpr QMMediaPlayerState QMMediaPlayerStatePaused = 3;
inline constexpr QMMediaPlayerState QMMediaPlayerStateSeeking = 4;
inline constexpr QMMediaPlayerState QMMediaPlayerStateStalled = 5;
inline constexpr QMMediaPlayerState QMMediaPlayerStateFinished = 6;
inline constexpr QMMediaPlayerState QMMediaPlayerStateFailed = 7;
inline constexpr QMMediaPlayerState QMMediaPlayerStateUnknown = 8;
