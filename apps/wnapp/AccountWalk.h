#pragma once
#include <functional>
#include <memory>
#include <string>

class WNLoginWebViewController;
class WNUserLoginAPI;
namespace ui {
class Window;
}

// The account steps wnapp can take before its screen is shown, as the login
// sheet and the comment page would take them: sign in with an own account
// through the user service's interface, sign out (the tokens leave the
// store at once), and open the in-app web page on the bind-phone page of
// the account host, then go back, which refreshes whether the phone is
// bound. Each step prints what happened; done hears whether all went well.
class AccountWalk {
public:
    using Done = std::function<void(bool ok)>;
    // Writes the screen as a PNG; false when it could not.
    using Screenshot = std::function<bool(const std::string& file)>;

    struct Steps {
        std::string loginname;  // empty: no sign-in
        std::string password;
        bool signOut = false;
        std::string bindPhoneScreenshot;  // empty: no bind-phone page
    };

    AccountWalk(std::shared_ptr<ui::Window> window, Steps steps, Screenshot screenshot, double timeout);
    ~AccountWalk();
    void start(Done done);

    // "USER:PASSWORD" split at its first colon; false without one.
    static bool parseCredentials(const std::string& text, Steps& steps);
    // What the current user is, as one line.
    static std::string currentUserLine();

private:
    class LoginDelegate;

    void signIn();
    void signOut();
    void showBindPhonePage();
    void waitForPage();
    void goBack();
    void waitForClose();
    void next();
    void finish(bool ok);
    void pollUntil(std::function<bool()> done, std::function<void(bool)> then);

    std::shared_ptr<ui::Window> window_;
    Steps steps_;
    Screenshot screenshot_;
    double timeout_;
    Done done_;
    int stage_ = 0;
    bool ok_ = true;
    std::shared_ptr<LoginDelegate> delegate_;
    std::shared_ptr<WNUserLoginAPI> login_;
    std::shared_ptr<WNLoginWebViewController> page_;
    uint64_t timer_ = 0;
};
