#pragma once
#include <string>

namespace ui {

enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress
};

// What the keyboard offers while a text input is being edited: its layout,
// the label of its return key, and whether that key waits for some text.
class TextInputTraits {
public:
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType type) { returnKeyType_ = type; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }
    // When on, the return key is disabled while the input holds no text.
    bool enablesReturnKeyAutomatically() const { return enablesReturnKeyAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool on) { enablesReturnKeyAutomatically_ = on; }

protected:
    bool returnKeyEnabledFor(const std::string& text) const { return !enablesReturnKeyAutomatically_ || !text.empty(); }

private:
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    KeyboardType keyboardType_ = KeyboardType::Default;
    bool enablesReturnKeyAutomatically_ = false;
};

}  // namespace ui
