#include "platform/ui/Keyboard.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frameWhenShown() const {
    Size screen = Screen::main().size();
    double height = Screen::main().isLandscape() ? kLandscapeHeight : kPortraitHeight;
    return {0, screen.height - height, screen.width, height};
}

void Keyboard::show() {
    if (visible_) return;
    visible_ = true;
    Rect up = frameWhenShown();
    announce(kUIKeyboardWillShowNotification, kUIKeyboardDidShowNotification, up.offsetBy(0, up.size.height), up);
}

void Keyboard::hide() {
    if (!visible_) return;
    visible_ = false;
    Rect up = frameWhenShown();
    announce(kUIKeyboardWillHideNotification, kUIKeyboardDidHideNotification, up, up.offsetBy(0, up.size.height));
}

void Keyboard::announce(const char* will, const char* did, Rect from, Rect to) {
    foundation::UserInfo info{{kUIKeyboardFrameBeginUserInfoKey, from},
                              {kUIKeyboardFrameEndUserInfoKey, to},
                              {kUIKeyboardAnimationDurationUserInfoKey, kSlideDuration}};
    foundation::NotificationCenter::defaultCenter().post(will, nullptr, info);
    std::string didName = did;
    foundation::RunLoop::main().after(kSlideDuration, [didName, info] {
        foundation::NotificationCenter::defaultCenter().post(didName, nullptr, info);
    });
}

}  // namespace ui
