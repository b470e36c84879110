// A server's answer (status, Content-Type, body) and the URLs the client is
// handed are outside input: checking, parsing and splitting them must give a
// result or an error for any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/HttpResponse.h"
#include "platform/net/HttpResponseSerializer.h"
#include "platform/net/UrlCoding.h"

using net::UrlCoding;

namespace {

// The input is "<status byte><content type>\n<url>\n<body>".
std::string takeLine(std::string& rest) {
    auto end = rest.find('\n');
    std::string line = rest.substr(0, end);
    rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    net::HttpResponse response;
    response.statusCode = 150 + data[0] * 2;
    response.headers.add("Content-Type", takeLine(rest));
    response.url = takeLine(rest);
    response.body = rest;
    response.mimeType();

    for (const auto& serializer : {net::HttpResponseSerializer::json(), net::HttpResponseSerializer::data()}) {
        serializer.serialize(response);
    }

    const std::string& url = response.url;
    UrlCoding::split(url, {"http", "https", "ws"});
    UrlCoding::resolve("http://127.0.0.1:1/a/b?c#d", url);
    UrlCoding::resolve(url, "x/y");
    UrlCoding::appendQuery(url, "a=1");
    UrlCoding::escapeIllegalBytes(url);
    return 0;
}
