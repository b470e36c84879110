#pragma once
#include <memory>

#include "platform/ui/CollectionViewCell.h"

class Match;
class UserInfo;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// One avatar of the chat user strip, ringed in the user's team colour; the
// nickname shows only while the strip is unfolded.
class WNChatUserCell : public ui::CollectionViewCell {
public:
    explicit WNChatUserCell(std::string reuseIdentifier = {});

    void setMatch(std::shared_ptr<Match> match);
    void setUserInfo(std::shared_ptr<UserInfo> user);
    void setIsExpanded(bool expanded);
    bool isPlayAgainst() const { return isPlayAgainst_; }
    const std::shared_ptr<ui::ImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<ui::Label>& nicknameLabel() const { return nicknameLabel_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNChatUserCell"; }

private:
    bool isExpanded_ = false;
    bool isPlayAgainst_ = false;
    std::shared_ptr<UserInfo> userInfo_;
    std::shared_ptr<Match> match_;
    std::shared_ptr<ui::ImageView> iconView_;
    std::shared_ptr<ui::Label> nicknameLabel_;
};
