#pragma once
#include <glog/logging.h>

#include "simple_sink.h"

namespace rtmfplib {

// The glog sink that formats each line as "[file : lLINE] message" and hands
// it to its owner.
class SimpleSink : public google::LogSink {
public:
    static constexpr int file_name_cut = 100;
    static constexpr int message_cut = 380;

    explicit SimpleSink(simple_sink* owner) : owner(owner) {}

    void send(google::LogSeverity severity, const char* full_filename, const char* base_filename, int line,
              const google::LogMessageTime& time, const char* message, std::size_t message_len) override;

    static std::uint32_t level_of(google::LogSeverity severity);

    simple_sink* const owner;

private:
    char buffer_[512];
};

}  // namespace rtmfplib
