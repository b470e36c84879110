#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ui {
struct HtmlNode;
}

// An iframe video element of a rich news body, with the cover chosen from
// its "data-image" sizes.
struct NewsRichVideo {
    std::optional<std::string> data_type;   // "video" (on demand) or "live"
    std::optional<std::string> data_class;  // "class"
    std::optional<std::string> data_vid;    // id of the video or broadcast
    std::optional<std::string> data_title;  // caption under the cover
    std::optional<std::string> src;
    // "data-image" read as JSON: cover URLs keyed "width*height"; null when
    // absent or not JSON.
    std::shared_ptr<const nlohmann::json> imageDictionry;
    // The chosen cover: the narrowest size whose URL is not empty.
    std::string imageUrl;
    double imageWidth = 0;
    double imageHeight = 0;

    static std::shared_ptr<NewsRichVideo> videoWithElement(const ui::HtmlNode& element);
    // The JSON the text holds; null for no text or text that does not parse.
    static std::shared_ptr<const nlohmann::json> dictionaryWithJsonString(const std::optional<std::string>& text);
    void setBackgroundImage();
};
