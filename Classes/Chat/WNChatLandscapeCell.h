#pragma once
#include <memory>

#include "platform/ui/TableViewCell.h"

class Match;
class WNChatMessage;
class WNChatSendStateLabel;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// A chat line in the landscape list: only the text, white, in a bubble
// coloured by the author's team (black for none), and beside it whether
// the user's own line is on its way or could not be sent.
class WNChatLandscapeCell : public ui::TableViewCell {
public:
    explicit WNChatLandscapeCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                                 std::string reuseIdentifier = {});

    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    void setChatInfo(std::shared_ptr<WNChatMessage> chatInfo);
    // The bubble picture's name for the line's author.
    std::string bubbleImageName() const;
    const std::shared_ptr<ui::ImageView>& bubbleView() const { return bubbleView_; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<WNChatSendStateLabel>& sendStateLabel() const { return sendStateLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatLandscapeCell"; }

private:
    std::shared_ptr<Match> match_;
    std::shared_ptr<WNChatMessage> chatInfo_;
    std::shared_ptr<ui::ImageView> bubbleView_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<WNChatSendStateLabel> sendStateLabel_;
};
