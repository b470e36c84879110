#include "NetworkService/Model/NewsRichVideo.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/ui/HtmlTree.h"

namespace {

// The number before the first "*" ("400*300" → 400); a key without a
// leading number counts as 0, as the text's own number reading gives.
double widthOfKey(const std::string& key) { return std::strtod(key.substr(0, key.find('*')).c_str(), nullptr); }

double heightOfKey(const std::string& key) {
    size_t star = key.find('*');
    return star == std::string::npos ? 0 : std::strtod(key.c_str() + star + 1, nullptr);
}

}  // namespace

std::shared_ptr<NewsRichVideo> NewsRichVideo::videoWithElement(const ui::HtmlNode& element) {
    auto video = std::make_shared<NewsRichVideo>();
    video->data_type = element.attributeValue("data-type");
    video->data_class = element.attributeValue("class");
    video->data_vid = element.attributeValue("data-vid");
    video->data_title = element.attributeValue("data-title");
    video->src = element.attributeValue("src");
    video->imageDictionry = dictionaryWithJsonString(element.attributeValue("data-image"));
    video->setBackgroundImage();
    return video;
}

std::shared_ptr<const nlohmann::json> NewsRichVideo::dictionaryWithJsonString(const std::optional<std::string>& text) {
    if (!text) return nullptr;
    nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
    if (value.is_discarded()) return nullptr;
    return std::make_shared<const nlohmann::json>(std::move(value));
}

void NewsRichVideo::setBackgroundImage() {
    if (!imageDictionry || !imageDictionry->is_object()) return;
    std::vector<std::string> keys;
    for (const auto& [key, value] : imageDictionry->items()) keys.push_back(key);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::string& a, const std::string& b) { return widthOfKey(a) < widthOfKey(b); });
    for (const auto& key : keys) {
        const nlohmann::json& url = (*imageDictionry)[key];
        if (!url.is_string() || url.get<std::string>().empty()) continue;
        imageUrl = url.get<std::string>();
        imageWidth = widthOfKey(key);
        imageHeight = heightOfKey(key);
        return;
    }
}
