// How the routes read their query parameters.
#include "engine/core/common/Base64.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/BodyInflater.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/Url.h"
#include "engine/entrance/HlsServer.h"

namespace core::entrance {

namespace {

// A missing "enc" counts as Base64, so a plain URL must carry some other value, such as "enc=raw",
// to reach the channel undecoded.
bool IsBase64Encoding(const std::string& enc) { return enc.empty() || enc == "base64"; }

// Turns a missing key into an empty string, so callers cannot tell "url=" from no "url" at all.
std::string FindParam(const std::map<std::string, std::string>& params, const char* key) {
    const auto found = params.find(key);
    return found == params.end() ? std::string() : found->second;
}

// A "defb64" parameter: its Base64 decoding inflated, or the decoding itself
// when it does not inflate. Inflating stops at the URL bound, so a few
// kilobytes of query cannot grow the engine by megabytes; the result is
// the inflater's.
int InflateUrlParam(const std::string& param, std::string& url) {
    url = common::Base64Decode(param);
    std::string inflated;
    const int result = supernode::Context::GzipDecompress(url.data(), url.size(), inflated, false,
                                                          static_cast<size_t>(supernode::HttpConnection::kMaxUrlSize));
    // The decoding is replaced only on success; after any failure url still holds the decoded
    // bytes, and the caller decides by the result whether to keep them.
    if (result == 0) url = std::move(inflated);
    return result;
}

}  // namespace

void HlsServer::QueryToJson(const supernode::HttpConnection& connection, json::Value& out) {
    out = json::Value(json::objectValue);
    for (const auto& [key, value] : connection.GetRequest().params) out[key] = value;
}

// Handles the encoding named by "enc" first and a wrapped local URL second. An unknown "enc"
// leaves the text as it came.
HlsServer::PlayUrlParam HlsServer::DecodePlayUrlParam(const std::map<std::string, std::string>& params) {
    PlayUrlParam decoded;
    std::string& url = decoded.url;
    url = FindParam(params, "url");
    std::string enc = FindParam(params, "enc");
    if (url.empty()) return decoded;
    if (IsBase64Encoding(enc)) {
        url = common::Base64Decode(url);
    } else if (enc == "defb64") {
        // Moved out because InflateUrlParam writes url while it still needs the parameter's text;
        // the same string for both would be overwritten during decoding.
        const std::string param = std::move(url);
        if (InflateUrlParam(param, url) == supernode::BodyInflater::kOutputLimitExceeded) {
            // Nothing of an oversized URL is kept: handlers would see an empty one, and tooLong is
            // what tells it from a missing parameter.
            url.clear();
            decoded.tooLong = true;
            return decoded;
        }
    }
    UnwrapLocalUrl(url, enc);
    return decoded;
}

// During HandleRequest the routed connection gets the URL decoded there, which saves a second
// inflation; another connection, such as a parked one, is decoded afresh.
std::string HlsServer::PlayUrlOf(const supernode::HttpConnection& connection) const {
    if (&connection == routed_) return routedPlayUrl_.url;
    return DecodePlayUrlParam(connection.GetRequest().params).url;
}

void HlsServer::UnwrapLocalUrl(std::string& url, std::string& enc) {
    if (!url.starts_with("http://127.0.0.1") && !url.starts_with("http://localhost")) return;
    supernode::Url local;
    if (!local.Parse(url)) return;
    // These local addresses are themselves the thing to play, so they stay whole even when their
    // query has a "url".
    if (local.path == "/play/cache" || local.path.starts_with("/play/caches/")) return;
    const auto inner = local.query.find("url");
    if (inner == local.query.end()) return;
    url = inner->second;
    enc = FindParam(local.query, "enc");
    if (IsBase64Encoding(enc)) url = common::Base64Decode(url);
}

}  // namespace core::entrance
