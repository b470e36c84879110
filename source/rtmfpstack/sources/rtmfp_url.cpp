#include "rtmfp_url.h"

#include <glog/logging.h>

#include <charconv>
#include <vector>

namespace rtmfplib {

namespace {

constexpr std::uint16_t default_port = 1935;

// Only ':' and '/' separate words; runs of them count as one.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ':' || c == '/') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

bool refuse(const std::string& url) {
    LOG(INFO) << "Parse URL fail: " << url;
    return false;
}

}  // namespace

bool parse_rtmfp_url(const std::string& url, std::string& host, std::uint16_t& port) {
    const std::vector<std::string> words = words_of(url);
    if (words.empty() || words[0] != "rtmfp") return refuse(url);
    // "rtmfp" with nothing after it names no host at all.
    if (url.find_first_not_of(":/") + words[0].size() == url.size()) return refuse(url);
    host = words.size() > 1 ? words[1] : std::string();
    port = default_port;
    if (words.size() < 3) return true;
    const std::string& text = words[2];
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A word that is not a number is the path of "rtmfp://host/app": the
    // default port stands.
    if (error == std::errc::invalid_argument || end != text.data() + text.size()) return true;
    if (error != std::errc() || value > 0xFFFF) return refuse(url);
    port = static_cast<std::uint16_t>(value);
    return true;
}

}  // namespace rtmfplib
