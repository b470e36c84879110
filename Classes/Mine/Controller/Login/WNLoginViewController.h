#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes/Base/WNBaseViewController.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/TextFieldDelegate.h"

class WNThirdLoginAPI;
class WNUserLoginAPI;
namespace foundation {
struct Notification;
}
namespace ui {
class Button;
class Label;
class TextField;
}  // namespace ui

// The modal login sheet: an own account (phone or e-mail and password) or a
// WeChat, Weibo or QQ account through the external-login row. It opens over
// the page that asked for it and tells that page, through loginBlock, after
// it has closed, whether the user is now signed in.
class WNLoginViewController : public WNBaseViewController,
                              public RequestCallBackDelegate,
                              public ui::TextFieldDelegate {
public:
    static constexpr const char* kEmptyAccountMessage = "帐号不能为空";
    static constexpr const char* kEmptyPasswordMessage = "密码不能为空";
    static constexpr const char* kSuccessMessage = "登录成功";
    static constexpr const char* kFailureMessage = "登录失败，请稍后重试";
    static constexpr const char* kThirdFailureMessage = "第三方登录失败，请稍后重试";
    static constexpr int kCloseButtonTag = 103;
    static constexpr int kWeixinButtonTag = 100;
    static constexpr int kSinaWeiboButtonTag = 101;
    static constexpr int kQQButtonTag = 102;

    // Runs once after the sheet has closed: "1" when signed in, else none.
    using LoginBlock = std::function<void(const std::optional<std::string>& result)>;

    WNLoginViewController();
    ~WNLoginViewController() override;

    // Presents a new sheet over the page, animated.
    static std::shared_ptr<WNLoginViewController> presentOver(ui::ViewController& page, LoginBlock block = nullptr);
    // Lets the comment pages ask for this sheet.
    static void installAsCommentLogin();

    const std::shared_ptr<WNUserLoginAPI>& userLoginManager();
    const std::shared_ptr<WNThirdLoginAPI>& thirdLoginManager();

    // The external account of the login under way; empty for an own account.
    struct ThirdAccount {
        std::string avatar;
        std::string nickName;
        std::string uid;
        std::string token;
    };
    const ThirdAccount& thirdAccount() const { return thirdAccount_; }
    bool isDisplayed() const { return isDisplayed_; }

    const std::shared_ptr<ui::View>& maskView() const { return maskView_; }
    const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
    const std::shared_ptr<ui::View>& barView() const { return barView_; }
    const std::shared_ptr<ui::View>& mainView() const { return mainView_; }
    const std::shared_ptr<ui::View>& textFieldView() const { return textFieldView_; }
    const std::shared_ptr<ui::TextField>& accountTextField() const { return accountTextField_; }
    const std::shared_ptr<ui::TextField>& passwordTextField() const { return passwordTextField_; }
    const std::shared_ptr<ui::Button>& forgetPasswordButton() const { return forgetPasswordButton_; }
    const std::shared_ptr<ui::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<ui::Label>& errorPromptLabel() const { return errorPromptLabel_; }
    const std::shared_ptr<ui::Button>& weixinButton() const { return weixinButton_; }
    const std::shared_ptr<ui::Button>& sinaWeiboButton() const { return sinaWeiboButton_; }
    const std::shared_ptr<ui::Button>& qqButton() const { return qqButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    // A touch on the sheet outside its controls; on the mask it closes.
    void backgroundTouched(bool onMask);

    // The close button, a touch on the mask, a notification, a login.
    void closeAction();
    void loginAction();
    void forgetPasswordAction();
    // A tap on an external-login button (by its tag).
    void thirdLoginAction(int tag);

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

    bool textFieldShouldReturn(ui::TextField& field) override;
    bool textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange range,
                                         const std::string& replacement) override;

    // The card's centred frame, where it rests without a keyboard.
    ui::Rect contentFrame() const;

private:
    void buildCard();
    void buildInputs();
    void buildThirdLoginRow();
    void observeNotifications();
    void keyboardWillShow(const foundation::Notification& notification) override;
    void resignFields();
    void showMessage(const std::string& message);
    void finishLogin();
    void finishClosing();
    void startThirdLogin(int platform);
    void thirdUserSynced(int platform, const std::string& uid, const std::string& nickName, const std::string& avatar,
                         const std::string& token);
    void thirdLoginEnded(int state, bool hasError, long errorCode, const std::string& errorInfo);
    template <class T>
    std::weak_ptr<T> weakAs() {
        return std::weak_ptr<T>(std::static_pointer_cast<T>(shared_from_this()));
    }

    LoginBlock loginBlock_;
    ThirdAccount thirdAccount_;
    std::shared_ptr<ui::View> maskView_;
    std::shared_ptr<ui::View> contentView_;
    std::shared_ptr<ui::View> barView_;
    std::shared_ptr<ui::View> mainView_;
    std::shared_ptr<ui::View> textFieldView_;
    std::shared_ptr<ui::TextField> accountTextField_;
    std::shared_ptr<ui::TextField> passwordTextField_;
    std::shared_ptr<ui::Button> forgetPasswordButton_;
    std::shared_ptr<ui::Button> loginButton_;
    std::shared_ptr<ui::Label> errorPromptLabel_;
    std::shared_ptr<ui::Button> weixinButton_;
    std::shared_ptr<ui::Button> sinaWeiboButton_;
    std::shared_ptr<ui::Button> qqButton_;
    std::shared_ptr<WNUserLoginAPI> userLoginManager_;
    std::shared_ptr<WNThirdLoginAPI> thirdLoginManager_;
    bool isDisplayed_ = false;
    std::vector<size_t> observerTokens_;
};
