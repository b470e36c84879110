#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/News/WNRichTextLabel.h"
#include "platform/ui/Font.h"

class WNAutoPlayButtonViewDelegate;
namespace ui {
struct HtmlNode;
}

// Turns the HTML of a rich article into the runs of its body: the text of
// every p element (paragraph breaks before each and for br), pictures at
// their given size (never wider than the picture column) with captions,
// video covers with a play button, and links. Script and style show
// nothing; only http and https links can be tapped; a document too large
// or too deep is read as far as the bounds allow.
class WNNewsRichTextBuilder {
public:
    struct Measures {
        double contentWidth = 0;
        double lineSpace = 0;
        double imageMaxWidth = 0;
        double videoWidth = 0;
        double videoHeight = 0;
        double captionHeight = 0;
        // Space after each paragraph of text.
        double paragraphSpacing = 0;
    };
    using LinkAction = std::function<void(const std::optional<std::string>& href, const std::string& title)>;

    // At most this many nodes are walked for one body.
    static constexpr size_t kMaxVisitedNodes = 1 << 20;

    WNNewsRichTextBuilder(Measures measures, ui::Font font, std::weak_ptr<WNAutoPlayButtonViewDelegate> coverDelegate,
                          LinkAction linkAction);

    std::vector<WNRichRun> build(const std::string& html);
    // data-vid → the container of that video's cover, of the last build.
    const std::map<std::string, std::shared_ptr<ui::View>>& videoDictionary() const { return videoDictionary_; }

private:
    void searchElement(const ui::HtmlNode& node, size_t depth);
    void addText(const ui::HtmlNode& node);
    void addImageView(const ui::HtmlNode& element);
    void addVideoView(const ui::HtmlNode& element);
    void addHtmlLink(const ui::HtmlNode& element);
    void addCaption(const std::string& caption);
    void padding();
    void appendText(const std::string& text, const ui::TextAttributes& attributes);
    ui::TextAttributes paragraphStyle() const;

    Measures measures_;
    ui::Font font_;
    std::weak_ptr<WNAutoPlayButtonViewDelegate> coverDelegate_;
    LinkAction linkAction_;
    std::vector<WNRichRun> runs_;
    std::map<std::string, std::shared_ptr<ui::View>> videoDictionary_;
    size_t visited_ = 0;
};
