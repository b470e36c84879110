#include "LogCounter.h"

#include <chrono>
#include <cstdlib>

LogCounter::LogCounter() {
    if (const char* path = std::getenv("RTMFP_PEER_LOG")) file_ = std::fopen(path, "w");
}

LogCounter::~LogCounter() {
    if (file_) std::fclose(file_);
}

void LogCounter::on_log(std::uint32_t level, const char* text, std::int32_t length) {
    const std::string_view line(text, static_cast<std::size_t>(length));
    if (file_) {
        // Seconds of the monotonic clock first, so that the two ends' logs
        // line up.
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        std::fprintf(file_, "%.3f %u %.*s\n", at, level, static_cast<int>(line.size()), line.data());
    }
    const auto has = [line](std::string_view part) { return line.find(part) != std::string_view::npos; };
    if (has("Nak packet")) ++naks;
    if (is_time_out(line)) ++backoffs;
    if (has("ccc downgrade")) ++window_cuts;
    if (has("ccc queue seen")) ++queue_cuts;
    if (has("Resend packet")) ++resends;
    if (level >= 3) ++errors;
}

bool LogCounter::is_time_out(std::string_view line) { return line.ends_with("ccc slow start "); }
