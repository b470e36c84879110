#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class GraphicsContext;
class HtmlDocument;
class Image;

// A web page laid out and drawn with litehtml: block and inline layout,
// tables, lists, borders and backgrounds, pictures; no scripts. Text is
// measured with the fixed text metrics (one CSS pixel is one point) and
// drawn with the CJK-capable font of GraphicsContext inside those boxes, so
// the drawing matches the layout. litehtml and its default style sheet are
// only loaded when the first page is made.
class HtmlPage {
public:
    using PictureArrived = std::function<void(const std::shared_ptr<Image>& picture)>;
    // Fetches the picture at an absolute address and calls back with it (null
    // when it cannot be had), at once or later on the main loop.
    using PictureSource = std::function<void(const std::string& url, PictureArrived arrived)>;

    struct TextBox {
        std::string text;
        Rect box;
    };
    // A link of the page: its absolute address and the frame it names
    // ("_blank" and other names ask for a new window; "" is this one).
    struct Link {
        std::string url;
        std::string target;
    };
    struct PictureBox {
        std::string url;
        Rect box;
        bool shown = false;  // its picture has arrived
    };

    // The page as the HTML parser read it (repaired, in UTF-8, its nesting
    // bounded, which the layout's recursion needs); its address resolves the
    // page's relative addresses. pictureArrived runs when a picture arrives
    // after the page asked for it, as the layout may then change.
    HtmlPage(const HtmlDocument& document, PictureSource source, std::function<void()> pictureArrived = {});
    ~HtmlPage();
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    // Lays the page out for the width (points); its height.
    double layout(double width);
    double height() const;
    // Draws what lies in the clip (page coordinates) at the context's origin.
    void draw(GraphicsContext& context, const Rect& clip) const;

    // After layout: the box of every word and every picture, in page
    // coordinates and document order (hidden elements left out).
    std::vector<TextBox> textBoxes() const;
    std::vector<PictureBox> pictureBoxes() const;
    // After layout: the link whose text or picture lies under the point
    // (page coordinates), if any.
    std::optional<Link> linkAt(const Point& point) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
