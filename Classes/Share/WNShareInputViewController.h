#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Classes/Base/WNViewController.h"
#include "platform/ui/TextViewDelegate.h"

class WNShareInputViewControllerDelegate;
namespace ui {
class Label;
class TextView;
}  // namespace ui

// The page on which the user edits a Sina Weibo share before sending it,
// with a counter of the characters still allowed.
class WNShareInputViewController : public WNViewController, public ui::TextViewDelegate {
public:
    // In UTF-16 units, as the service counts them.
    static constexpr size_t kTextLimit = 134;
    static constexpr const char* kTitle = "分享至新浪微博";

    WNShareInputViewController();
    ~WNShareInputViewController() override;

    // The counter text for a text of this many UTF-16 units.
    static std::string promptText(size_t length);
    // The longest start of text within limit UTF-16 units; never ends
    // inside a character (a surrogate pair counts two units).
    static std::string prefixWithinUnits(const std::string& text, size_t limit);
    static size_t utf16Length(const std::string& text);

    std::string shareContent;
    std::string shareUrl;
    unsigned mediaType = 0;
    std::weak_ptr<WNShareInputViewControllerDelegate> delegate;
    std::function<void(const void*)> dismissBlock;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }

    bool textViewShouldChangeText(ui::TextView& textView, ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(ui::TextView& textView) override;
    bool textViewShouldEndEditing(ui::TextView& textView) override;

    void doneButtonTouched();
    void cancelButtonTouched();

    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::Label>& promptLabel() const { return promptLabel_; }

private:
    void initCompose();
    void shareWebTypeContent(const std::string& text);
    void handleResult(int state, bool hasError, long errorCode, const std::string& errorInfo,
                      const std::string& errorCodeText);
    void dismissSelfView();
    void cutToLimit();

    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Label> promptLabel_;
    bool originalNavState_ = false;
    ui::TextRange selectedRange_;
    size_t notificationToken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
