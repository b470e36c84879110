#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SimpleSink.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using rtmfplib::SimpleSink;

std::string expected_line(const std::string& file, int line, const std::string& message) {
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, "[%.*s : l%d] %.*s", static_cast<int>(file.size()), file.c_str(),
                                line, static_cast<int>(message.size()), message.c_str());
    return std::string(buffer, static_cast<std::size_t>(n));
}

TEST(LogSink, ALineFromTheLibraryReachesTheOwnerFormatted) {
    rtmfptest::LogRecorder owner;
    owner.clear();
    const int line = __LINE__ + 1;
    LOG(WARNING) << "flow " << 7 << " lingers";
    const auto lines = owner.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 2u);
    EXPECT_EQ(lines[0].text, expected_line("SinkTest.cpp", line, "flow 7 lingers"));
}

struct cut_case {
    const char* name;
    std::size_t file_length;
    std::size_t message_length;
    std::size_t file_kept;
    std::size_t message_kept;
};

void PrintTo(const cut_case& c, std::ostream* os) { *os << c.name; }

class Cuts : public testing::TestWithParam<cut_case> {};

TEST_P(Cuts, FileNameAndMessageAreCut) {
    const cut_case& c = GetParam();
    rtmfptest::LogRecorder owner;
    owner.clear();
    SimpleSink sink(&owner);
    const std::string file(c.file_length, 'f');
    std::string message(c.message_length, 'm');
    message += "tail that must not show";
    sink.send(google::GLOG_INFO, "/x/y", file.c_str(), 167, google::LogMessageTime(), message.data(), c.message_length);
    const auto lines = owner.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, expected_line(file.substr(0, c.file_kept), 167, message.substr(0, c.message_kept)));
}

INSTANTIATE_TEST_SUITE_P(Cases, Cuts,
                         testing::Values(cut_case{"Short", 12, 40, 12, 40}, cut_case{"AtTheCuts", 100, 380, 100, 380},
                                         cut_case{"LongMessage", 10, 1000, 10, 380},
                                         cut_case{"LongFileName", 150, 10, 100, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogSink, SeveritiesMapToTheOwnersLevels) {
    const std::pair<google::LogSeverity, std::uint32_t> cases[] = {
        {google::GLOG_INFO, 1}, {google::GLOG_WARNING, 2}, {google::GLOG_ERROR, 3}, {google::GLOG_FATAL, 4}, {7, 0}};
    for (auto [severity, level] : cases) EXPECT_EQ(SimpleSink::level_of(severity), level) << severity;
}

TEST(LogSink, RemovingAnotherOwnerChangesNothing) {
    rtmfptest::LogRecorder owner;
    {
        rtmfptest::LogRecorder other;
        // other replaced owner; removing owner now must leave other in place.
        rtmfplib::remove_log_sink(&owner);
        other.clear();
        LOG(ERROR) << "still routed";
        EXPECT_EQ(other.containing("still routed").size(), 1u);
        EXPECT_EQ(other.containing("still routed")[0].level, 3u);
    }
    owner.clear();
    LOG(INFO) << "after both";
    EXPECT_TRUE(owner.lines().empty()) << "owner was replaced, so it gets nothing";
}

}  // namespace
