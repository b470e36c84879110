#pragma once
// The engine's only way in for application threads: plain C functions that
// either read thread-safe engine state on the calling thread or hand the work
// to the engine thread. Null texts count as empty. Any thread may call any
// entry at any time: a start or a stop waits until the calls inside the
// engine have left, and a call made while the engine starts, stops or is
// stopped answers as without an engine (a call waiting for the engine thread
// when a stop begins ends at once with that answer).
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 2 when the engine started (or was already running), 0 when start-up failed
// (the engine is then taken down again, so a later start can retry).
int32_t rvn_start_service(const char* startupText, const char* identity);
// -1 without a running engine, else 0 once the engine thread is joined.
int32_t rvn_stop_service(void);
// -3 without engine, -2 without server, else -1 closing, 0 healthy, 1 restarting.
int32_t rvn_activate(void);
// 0 none, 1 ethernet, 2 mobile, 3 wifi. The type held before the call, or -1.
int32_t rvn_set_network_type(int32_t type);
// Waits for the engine thread for about 1 s. -1 without engine, -2 when the
// engine thread did not answer in time, else 0.
int32_t rvn_set_channel_seek_position(const char* playUrl, double seconds);
int32_t rvn_set_system_proxy(const char* proxyUrl);
int32_t rvn_cache_url(const char* key, const char* data);
// The local server's port, 0 while none is bound, -1 without engine.
int32_t rvn_get_port(void);
int32_t rvn_version_number(void);
const char* rvn_version_string(void);
// Writes the segment playing at requiredTime (seconds) to outputPath, as TS
// or, with convertToMp4, as MP4. Waits about 5 s for the engine thread. Every
// out pointer may be null; width/height are in (0 = default) and out.
int32_t rvn_get_channel_segment_data(const char* playUrl, const char* outputPath, int32_t convertToMp4, int32_t* width,
                                     int32_t* height, int32_t* errorCode, double* offsetTime, double* duration,
                                     double requiredTime, int32_t* size);
// 1 trace, 4 warning, 8 error, anything else info; text is never a format.
int32_t rvn_write_log(int32_t level, const char* text);
// Figures of the channel opened with playUrl, or -1 when none is open.
int32_t rvn_state_total_duration(void* handle, const char* playUrl);
int32_t rvn_state_downloaded_duration(void* handle, const char* playUrl);
double rvn_state_downloaded_percent(void* handle, const char* playUrl);
int32_t rvn_state_urgent_receive_speed(void* handle, const char* playUrl);
int32_t rvn_state_last_receive_speed(void* handle, const char* playUrl);

#ifdef __cplusplus
}
#endif
