#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/AttributedString.h"
#include "platform/ui/View.h"

namespace ui {
class Label;
}

// One piece of a rich text: a run of attributed text, or an attachment (a
// view shown centred in a box of a fixed size that takes a line of its own).
struct WNRichRun {
    ui::AttributedString text;
    std::shared_ptr<ui::View> attachment;
    ui::Size attachmentSize;
    // A tap on this run's text calls it (links only); while a finger
    // presses it, its words are shaded.
    std::function<void()> tapAction;
    // Space after the paragraph this run starts (a paragraph ends with a
    // line break).
    double paragraphSpacing = 0;

    bool isAttachment() const { return attachment != nullptr; }
};

// Shows a rich text laid out once for a fixed width and unbounded height:
// text between attachments as labels (a paragraph with spacing after it
// ends its label), attachments in their boxes. Nothing is laid out again
// later; pictures that arrive do not change any size.
class WNRichTextLabel : public ui::View {
public:
    // The shade over a link's words while it is pressed.
    static constexpr double kHighlightAlpha = 0.22;

    WNRichTextLabel();

    // Lays the runs out for the width; the body font sets the height of an
    // empty line and lineSpacing the space between lines of text.
    void setRuns(std::vector<WNRichRun> runs, double width, const ui::Font& font, double lineSpacing);
    const std::vector<WNRichRun>& runs() const { return runs_; }
    // The laid-out size (the width given, the height of every block).
    ui::Size textBoundingSize() const { return size_; }
    // The run whose text lies under the point (in this view), when it has
    // a tap action.
    std::optional<size_t> tappableRunAt(ui::Point point) const;
    // The shades over the pressed link's words, one per line; none when no
    // link is pressed.
    const std::vector<std::shared_ptr<ui::View>>& highlightViews() const { return highlights_; }

    void touchesBegan(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchList& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchList& touches, const ui::Event& event) override;

private:
    struct TextBlock {
        std::shared_ptr<ui::Label> label;
        size_t firstRun = 0;  // the runs this label shows
        size_t endRun = 0;
    };
    // Where one character of a block's label stands, in this view.
    struct CharacterBox {
        size_t index = 0;  // in the label's text
        size_t line = 0;
        ui::Rect frame;
    };
    void addTextRuns(size_t firstRun, size_t endRun, bool dropLeadingBreak, double& y);
    void addTextBlock(size_t firstRun, size_t endRun, bool dropLeadingBreak, double& y);
    std::vector<CharacterBox> characterBoxes(const TextBlock& block) const;
    // The first character of the run in its block's label.
    size_t firstCharacterOf(const TextBlock& block, size_t run) const;
    void highlight(size_t run);
    void clearHighlight();
    void tapped(ui::Point point);

    std::vector<WNRichRun> runs_;
    std::vector<TextBlock> blocks_;
    std::vector<std::shared_ptr<ui::View>> highlights_;
    ui::Font font_;
    double width_ = 0;
    double lineSpacing_ = 0;
    ui::Size size_;
};
