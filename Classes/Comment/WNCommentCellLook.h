#pragma once
#include <memory>
#include <string>

class WNPasteLabel;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The pieces the comment and reply cells share: round avatars, the small
// labels and the copyable text.
class WNCommentCellLook {
public:
    static constexpr double kContentFontSize = 14;
    static constexpr const char* kAvatarPlaceholder = "comment_image_photo";

    static std::shared_ptr<ui::ImageView> avatarView(double cornerRadius);
    static std::shared_ptr<ui::Label> label(double fontSize, const char* color);
    static std::shared_ptr<WNPasteLabel> contentLabel();
    static void loadAvatar(const std::shared_ptr<ui::ImageView>& avatar, const std::string& url);
};
