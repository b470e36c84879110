#pragma once
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

constexpr const char* kUIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
constexpr const char* kUIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
constexpr const char* kUIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
constexpr const char* kUIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo keys: the frames (Rect, screen coordinates) and the duration
// (double seconds) of the keyboard's slide.
constexpr const char* kUIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
constexpr const char* kUIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
constexpr const char* kUIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// The on-screen keyboard: it rises when a text input starts editing and
// falls when editing ends, announcing both (the "did" notification after the
// slide, on the main loop). Its height is fixed per orientation.
class Keyboard {
public:
    static constexpr double kLandscapeHeight = 352;
    static constexpr double kPortraitHeight = 264;
    static constexpr double kSlideDuration = 0.25;

    static Keyboard& shared();

    bool isVisible() const { return visible_; }
    // Where the keyboard is (or would be) when up, in screen coordinates.
    Rect frameWhenShown() const;

    void show();
    void hide();
    // The primary language of the active input mode ("emoji" while the emoji
    // keyboard is up); empty when there is no input mode.
    const std::string& primaryLanguage() const { return primaryLanguage_; }
    void setPrimaryLanguage(std::string language) { primaryLanguage_ = std::move(language); }
    void resetForTesting() {
        visible_ = false;
        primaryLanguage_ = kDefaultLanguage;
    }

private:
    void announce(const char* will, const char* did, Rect from, Rect to);

    static constexpr const char* kDefaultLanguage = "zh-Hans";
    bool visible_ = false;
    std::string primaryLanguage_ = kDefaultLanguage;
};

}  // namespace ui
