#include "NetworkService/Model/NewsRichImage.h"

#include "platform/ui/HtmlTree.h"

std::shared_ptr<NewsRichImage> NewsRichImage::imgModelWithElement(const ui::HtmlNode& element) {
    auto image = std::make_shared<NewsRichImage>();
    image->title = element.attributeValue("title");
    image->data_width = element.attributeValue("data-width");
    image->data_height = element.attributeValue("data-height");
    image->width = element.attributeValue("width");
    image->height = element.attributeValue("height");
    image->src = element.attributeValue("src");
    return image;
}
