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

// A chat line in the portrait list: the author's round avatar ringed in
// their team's colour with a role badge, the nickname, and the text in a
// speech bubble. The user's own lines are mirrored to the right in the
// own bubble with white text, and a word beside the bubble while a line is
// on its way or once it could not be sent. Everything is set again for
// each line, so a reused cell carries nothing over.
class WNChatMessageCell : public ui::TableViewCell {
public:
    explicit WNChatMessageCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Default,
                               std::string reuseIdentifier = {});

    void setMatch(std::shared_ptr<Match> match) { match_ = std::move(match); }
    void setChatInfo(std::shared_ptr<WNChatMessage> chatInfo);
    const std::shared_ptr<WNChatMessage>& chatInfo() const { return chatInfo_; }
    bool isMine() const;

    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::ImageView>& attachView() const { return attachView_; }
    const std::shared_ptr<ui::Label>& nicknameLabel() const { return nicknameLabel_; }
    const std::shared_ptr<ui::ImageView>& bubbleView() const { return bubbleView_; }
    const std::shared_ptr<ui::Label>& messageLabel() const { return messageLabel_; }
    const std::shared_ptr<WNChatSendStateLabel>& sendStateLabel() const { return sendStateLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatMessageCell"; }

private:
    void layoutForMe(double avatar, ui::Size message);
    void layoutForOther(double avatar, ui::Size message);
    void placeSendState(double x);

    std::shared_ptr<Match> match_;
    std::shared_ptr<WNChatMessage> chatInfo_;
    std::shared_ptr<ui::ImageView> iconView_, attachView_;
    std::shared_ptr<ui::Label> nicknameLabel_;
    std::shared_ptr<ui::ImageView> bubbleView_;
    std::shared_ptr<ui::Label> messageLabel_;
    std::shared_ptr<WNChatSendStateLabel> sendStateLabel_;
};
