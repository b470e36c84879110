#include "SimpleSink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace rtmfplib {

namespace {

// The one sink installed in glog; glog is set up when the first one comes and
// shut down when it goes.
SimpleSink* installed = nullptr;

void set_up_glog() {
    if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging("RTMFPLIB");
    FLAGS_logtostderr = false;
    FLAGS_alsologtostderr = false;
    FLAGS_stderrthreshold = google::GLOG_FATAL;
    FLAGS_minloglevel = 0;
    FLAGS_logbuflevel = 0;
    for (google::LogSeverity severity :
         {google::GLOG_INFO, google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL})
        google::SetLogDestination(severity, "");
    LOG(WARNING) << "WARN: This is a test and should not show in console";
    LOG(ERROR) << "ERR: This is a test and should not show in console";
}

}  // namespace

void SimpleSink::send(google::LogSeverity severity, const char*, const char* base_filename, int line,
                      const google::LogMessageTime&, const char* message, std::size_t message_len) {
    const int file_length = static_cast<int>(std::min<std::size_t>(std::strlen(base_filename), file_name_cut));
    const int text_length = static_cast<int>(std::min<std::size_t>(message_len, message_cut));
    const int count = std::snprintf(buffer_, sizeof buffer_, "[%.*s : l%d] %.*s", file_length, base_filename, line,
                                    text_length, message);
    if (count < 0) return;
    owner->on_log(level_of(severity), buffer_, count);
}

std::uint32_t SimpleSink::level_of(google::LogSeverity severity) {
    switch (severity) {
        case google::GLOG_INFO: return 1;
        case google::GLOG_WARNING: return 2;
        case google::GLOG_ERROR: return 3;
        case google::GLOG_FATAL: return 4;
        default: return 0;
    }
}

void set_log_sink(simple_sink* owner) {
    if (installed) {
        google::RemoveLogSink(installed);
        delete installed;
        installed = nullptr;
    } else {
        set_up_glog();
    }
    installed = new SimpleSink(owner);
    google::AddLogSink(installed);
}

void remove_log_sink(simple_sink* owner) {
    if (!installed || installed->owner != owner) return;
    google::RemoveLogSink(installed);
    delete installed;
    installed = nullptr;
    google::ShutdownGoogleLogging();
}

}  // namespace rtmfplib
