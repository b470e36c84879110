#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "QMMediaPlayerKit/Classes/UI/QMMediaBulletInputViewDelegate.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldDelegate.h"
#include "platform/ui/View.h"

// The one-line bar in which the user writes a bullet comment in full screen.
// Lengths count UTF-16 code units, as the comment service does; the text is
// kept to at most kMaxLength of them.
class QMMediaBulletInputView : public ui::View, public ui::TextFieldDelegate {
public:
    static constexpr size_t kMaxLength = 50;

    explicit QMMediaBulletInputView(const ui::Rect& frame);

    // The owner keeps the delegate alive; the bar only holds a weak reference.
    void setDelegate(std::weak_ptr<QMMediaBulletInputViewDelegate> delegate) { delegate_ = std::move(delegate); }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::TextField>& textField() const { return textField_; }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<ui::Button>& sendButton() const { return sendButton_; }

    void layoutSubviews() override;

    bool textFieldShouldChangeCharacters(ui::TextField& field, ui::TextRange range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;
    void textFieldDidChange();

    // The UTF-16 length of a UTF-8 text.
    static size_t utf16Length(std::string_view text);
    // The longest prefix of at most maxUnits UTF-16 units that ends on a
    // character boundary, so a surrogate pair is never split in two.
    static std::string prefixWithin(std::string_view text, size_t maxUnits);

private:
    std::weak_ptr<QMMediaBulletInputViewDelegate> delegate_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::TextField> textField_;
    std::shared_ptr<ui::View> backgroundView_;
    std::shared_ptr<ui::Button> sendButton_;
};
