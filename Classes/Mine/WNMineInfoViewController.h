#pragma once
#include <memory>

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/ViewController.h"

class WNMineOrderButtonView;
namespace ui {
class Button;
class Image;
class ImageView;
class Label;
}  // namespace ui

// The Mine tab's header pane: a blurred picture behind the user's avatar,
// the name and "退出登录" or the login button, and the menu with the counts
// of reserved matches and favourites.
class WNMineInfoViewController : public ui::ViewController, public ui::AlertViewDelegate {
public:
    static constexpr int kLogoutAlertTag = 200;
    static constexpr const char* kUserNotificationLogout = "UserNotificationLogout";
    // The widest name shown; longer names are cut at this width.
    static constexpr const char* kLongestNameSample = "名字超过八个字就...";
    static constexpr const char* kNoNameText = "无用户名";
    // The image-effects blur of a loaded avatar, in points.
    static constexpr int kAvatarBlurRadius = 2;
    static constexpr double kBackgroundBlurLevel = 0.5;

    ~WNMineInfoViewController() override;

    std::shared_ptr<ui::ImageView> backgroundView;
    std::shared_ptr<ui::View> transparentView;
    std::shared_ptr<ui::ImageView> headPicture;
    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::Button> loginButton;
    std::shared_ptr<ui::Button> logoutButton;
    std::shared_ptr<WNMineOrderButtonView> orderButton;
    double nameLabelWidth = 0;
    // 0 signed out, 1 signed in.
    unsigned layoutStyle = 0;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;

    void refreshViews();
    void refreshOrderCount();
    void loginButtonClick();
    void logoutButtonClick();
    void notificationOfAlreadyLogout();
    void alertViewClickedButton(ui::AlertView& alert, int buttonIndex) override;

    // The blur the header uses for a loaded avatar: a box blur of 2r+1.
    static std::shared_ptr<ui::Image> blurredAvatar(const std::shared_ptr<ui::Image>& image);

private:
    void loadBaseView();
    void addNotificationObserver();
    void loginToChangeHeaderPicture();
    void layoutForLogin();
    void layoutForLogout();
    static bool isSignedIn();

    std::vector<size_t> observers_;
};
