#include <gtest/gtest.h>

#include "engine/core/common/Base64.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/HlsServer.h"
#include "tests/engine/entrance/EntranceTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using core::common::Base64Encode;
using core::entrance::HlsServer;
using Params = std::map<std::string, std::string>;

// zlib-deflated, Base64-encoded text, made by python3 as an independent writer.
std::string Defb64(const std::string& text) {
    std::string output;
    testsupport::runCommand(
        "python3 -c \"import base64, zlib, sys; sys.stdout.write("
        "base64.b64encode(zlib.compress(b'" +
            text + "')).decode())\"",
        &output);
    return output;
}

TEST(PlayUrlParamTest, DecodesByEncoding) {
    const std::string target = "http://cdn.test/live/a.m3u8?x=1";
    struct Case {
        const char* name;
        Params params;
        std::string expected;
    };
    const Case cases[] = {
        {"no url", {{"enc", "raw"}}, ""},
        {"base64 by default", {{"url", Base64Encode(target)}}, target},
        {"base64 named", {{"url", Base64Encode(target)}, {"enc", "base64"}}, target},
        {"raw", {{"url", target}, {"enc", "raw"}}, target},
        {"other encodings are raw", {{"url", target}, {"enc", "plain"}}, target},
        {"deflated", {{"url", Defb64(target)}, {"enc", "defb64"}}, target},
        {"deflate that fails stays decoded",
         {{"url", Base64Encode("not deflated")}, {"enc", "defb64"}},
         "not deflated"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HlsServer::DecodePlayUrlParam(c.params).url, c.expected) << c.name;
    }
}

// A parameter may inflate to the longest URL a request head can carry, and
// no further: past it there is no URL, in every framing deflate comes in.
TEST(PlayUrlParamTest, InflatesNoFurtherThanTheLongestUrl) {
    constexpr size_t kLongest = core::supernode::HttpConnection::kMaxUrlSize;
    for (const char* format : {"zlib", "gzip", "deflate"}) {
        for (const size_t size : {kLongest, kLongest + 1}) {
            const Params params = {{"url", entrancetest::Defb64UrlParam(format, size)}, {"enc", "defb64"}};
            const bool tooLong = size > kLongest;
            const HlsServer::PlayUrlParam decoded = HlsServer::DecodePlayUrlParam(params);
            EXPECT_EQ(tooLong, decoded.tooLong) << format << " " << size;
            const std::string& url = decoded.url;
            EXPECT_EQ(tooLong ? 0 : size, url.size()) << format;
            EXPECT_EQ(tooLong ? "" : "http://cdn.test/aaa", url.substr(0, 19)) << format;
        }
    }
    EXPECT_FALSE(HlsServer::DecodePlayUrlParam({{"url", "x"}, {"enc", "raw"}}).tooLong);
    EXPECT_FALSE(HlsServer::DecodePlayUrlParam({{"enc", "defb64"}}).tooLong);
}

TEST(PlayUrlParamTest, UnwrapsOneLevelOfLocalPlayUrl) {
    const std::string target = "http://cdn.test/vod/b.m3u8";
    const std::string inner = core::common::UrlEncode(Base64Encode(target));
    struct Case {
        const char* name;
        std::string url;
        std::string expected;
    };
    const std::string local = "http://127.0.0.1:6991/play?enc=base64&url=" + inner;
    const Case cases[] = {
        {"base64 inner", local, target},
        {"localhost, empty inner enc", "http://localhost:6990/play?url=" + inner, target},
        {"raw inner", "http://127.0.0.1:6990/play?enc=raw&url=" + target, target},
        {"cache stays", "http://127.0.0.1:6990/play/cache?key=1&url=" + inner,
         "http://127.0.0.1:6990/play/cache?key=1&url=" + inner},
        {"caches stays", "http://127.0.0.1:6990/play/caches/1.m3u8?url=" + inner,
         "http://127.0.0.1:6990/play/caches/1.m3u8?url=" + inner},
        {"no inner url stays", "http://127.0.0.1:6990/play?enc=raw", "http://127.0.0.1:6990/play?enc=raw"},
        {"remote host stays", "http://cdn.test/play?url=" + inner, "http://cdn.test/play?url=" + inner},
        // Only one level: the inner local URL is returned as it is.
        {"one level", "http://127.0.0.1:6990/play?url=" + core::common::UrlEncode(Base64Encode(local)), local},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HlsServer::DecodePlayUrlParam({{"url", c.url}, {"enc", "raw"}}).url, c.expected) << c.name;
    }
}

}  // namespace
