// Answers of 200 MB to requests that read a few MiB: the request ends as
// soon as its limit passes (at once when the Content-Length says so), fails
// with its own error, keeps nothing of the answer, and the part that asked
// shows its failure, while the process stays small throughout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Helpers/Views/ImageLoader.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "NetworkService/API/WNRequest.h"
#include "platform/foundation/Sandbox.h"
#include "platform/log/Log.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/NetError.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/RequestRecorder.h"
#include "tests/support/LongAnswerServer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint64_t kAnswerBytes = 200ull * 1000 * 1000;
constexpr int64_t kMiBInKiB = 1024;

// A figure of this process's memory in KiB from /proc: "VmRSS" (resident
// now) or "VmHWM" (the most it was resident since the last reset).
int64_t memoryKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// Starts the peak anew at what is resident now, so earlier tests of the
// process do not count.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// How much more a sanitizer makes of the memory a body takes: freed
// buffers wait in AddressSanitizer's quarantine, and ThreadSanitizer keeps
// four bytes of shadow for every byte written.
int64_t sanitizerFactor() {
#if defined(__SANITIZE_ADDRESS__)
    return 2;
#elif defined(__SANITIZE_THREAD__)
    return 5;
#else
    return 1;
#endif
}

// A body is held while it grows to its limit, and the smaller buffers it
// grew out of may stay with the allocator (together about twice the limit
// at the most); the rest is room for the process's own stir. Without a
// limit a 200 MB answer took the process up by 390 MB.
int64_t peakBoundKiB(size_t limit) {
    return (3 * static_cast<int64_t>(limit) / 1024 + 32 * kMiBInKiB) * sanitizerFactor();
}

class NewsListRequest : public WNRequest {
public:
    std::string requestUrl() const override { return "/sms/ipad/v1/news/list"; }
};

class LongAnswersTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        apptest::resetAppState();
        logger_ = std::make_shared<apptest::CapturingLogger>();
        logging::Log::addLogger(logger_);
    }
    void TearDown() override {
        net::ServiceHosts::shared().reload();
        apptest::resetAppState();
    }
    bool announcesLength() const { return GetParam(); }

    // Runs the main loop until done, and returns the growth of the peak.
    int64_t peakGrowthKiBUntil(const std::function<void()>& start, const std::function<bool()>& done) {
        resetPeakMemory();
        const int64_t before = memoryKiB("VmRSS");
        start();
        EXPECT_TRUE(testsupport::runMainUntil(done, 120));
        return memoryKiB("VmHWM") - before;
    }
    // The server could send little more than the limit (what the sockets'
    // buffers hold on the way) before the client hung up; an announced
    // length ends it before the client reads any of the body.
    void expectCutOffNear(const nettest::LongAnswerServer& server, size_t limit) {
        EXPECT_EQ(server.answers(), 1);
        EXPECT_LT(server.bodyBytesSent(), limit + 32 * 1024 * 1024);
    }

    std::shared_ptr<apptest::CapturingLogger> logger_;
};

TEST_P(LongAnswersTest, AJsonRequestFailsWithItsLimitAndItsDelegateHearsOfIt) {
    nettest::LongAnswerServer server("application/json", kAnswerBytes, announcesLength());
    net::ServiceHosts::shared().setBase(server.url(""));
    auto recorder = std::make_shared<apptest::RequestRecorder>();
    auto request = WNRequest::createRequestWithDelegate<NewsListRequest>(recorder);

    const int64_t growth = peakGrowthKiBUntil([&] { request->start(); }, [&] { return recorder->calls() > 0; });

    EXPECT_LT(growth, peakBoundKiB(net::AnswerLimits::kData));
    EXPECT_EQ(recorder->failures, 1);
    ASSERT_TRUE(request->error.has_value());
    EXPECT_EQ(request->error->code, net::URLError::DataLengthExceedsMaximum);
    EXPECT_EQ(request->error->description(), "The answer is longer than the 4194304 bytes this request reads.");
    EXPECT_TRUE(request->responseModel().empty());
    EXPECT_TRUE(logger_->contains("code:-1103, results:")) << (logger_->lines.empty() ? "" : logger_->lines.back());
    expectCutOffNear(server, net::AnswerLimits::kData);
}

TEST_P(LongAnswersTest, APictureFailsWithItsLimitAndItsViewKeepsThePlaceholder) {
    nettest::LongAnswerServer server("image/jpeg", kAnswerBytes, announcesLength());
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
    auto view = ui::make<ui::ImageView>(ui::Rect{0, 0, 64, 32});
    auto placeholder = ui::Image::named("placeholder");
    struct Outcome {
        std::shared_ptr<ui::Image> image;
        std::string error;
    };
    std::optional<Outcome> outcome;

    const int64_t growth = peakGrowthKiBUntil(
        [&] {
            UIImageViewWNWebCache::wn_setImageWithURL(
                view, server.url("/pictures/big.jpg"), placeholder,
                [&](const std::shared_ptr<ui::Image>& image, const std::string& error, ImageLoader::CacheType,
                    const std::string&) {
                    outcome = Outcome{image, error};
                });
        },
        [&] { return outcome.has_value(); });

    EXPECT_LT(growth, peakBoundKiB(net::AnswerLimits::kPicture));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->image, nullptr);
    EXPECT_EQ(outcome->error, "The answer is longer than the 33554432 bytes this request reads.");
    EXPECT_EQ(view->image(), placeholder);
    // Nothing of it reached the picture cache, to be shown another time.
    EXPECT_EQ(ImageLoader::shared().imageFromMemoryCache(server.url("/pictures/big.jpg")), nullptr);
    const auto folder = foundation::Sandbox::cachesDirectory() / "ImageCache";
    EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
    expectCutOffNear(server, net::AnswerLimits::kPicture);
}

INSTANTIATE_TEST_SUITE_P(LengthAnnouncedOrNot, LongAnswersTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "ContentLength" : "UntilClose";
                         });

}  // namespace
