#pragma once
#include <memory>
#include <optional>
#include <string>

namespace ui {
struct HtmlNode;
}

// An img element of a rich news body; each field is the attribute of the
// same meaning, absent when the element has none.
struct NewsRichImage {
    std::optional<std::string> title;        // "title": the caption under the picture
    std::optional<std::string> data_width;   // "data-width": intrinsic width, points
    std::optional<std::string> data_height;  // "data-height"
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> src;

    static std::shared_ptr<NewsRichImage> imgModelWithElement(const ui::HtmlNode& element);
};
