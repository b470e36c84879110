#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui
class QMMediaPlayerErrorViewDelegate;

// A black layer over the video with a message and, by style, a code line
// and buttons: the player page's error view and its mobile-network warning.
class QMMediaPlayerMessageLayerView : public ui::View {
public:
    enum Style : long {
        kStyleMessageOnly = 0,    // message and code line
        kStyleRetryFeedback = 1,  // plus retry and feedback
        kStyleRetry = 2,          // plus retry
        kStyleIgnore = 3,         // message and continue
    };
    static constexpr const char* kIgnoreMessage = "非WiFi网络，土豪请随意~";

    QMMediaPlayerMessageLayerView();

    static std::string errorInfoByErrorCode(long identifier);
    static std::string errorCodeMessageByErrorCode(long identifier);
    static Style styleByErrorCode(long identifier);

    void showWithQMMediaPlayerErrorIdentifier(long identifier);
    void showWithIgnoreStyle();

    std::shared_ptr<QMMediaPlayerErrorViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<QMMediaPlayerErrorViewDelegate>& delegate) { delegate_ = delegate; }
    long currentStyle() const { return currentStyle_; }
    const std::shared_ptr<ui::Label>& errorLabel() const { return errorLabel_; }
    const std::shared_ptr<ui::Label>& errorCodeLabel() const { return errorCodeLabel_; }
    const std::shared_ptr<ui::Button>& retryButton() const { return retryButton_; }
    const std::shared_ptr<ui::Button>& ignoreButton() const { return ignoreButton_; }
    const std::shared_ptr<ui::Button>& feedBackButton() const { return feedBackButton_; }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerMessageLayerView"; }

private:
    std::shared_ptr<ui::Button> makeButton(const std::string& title,
                                           void (QMMediaPlayerErrorViewDelegate::*operation)());
    void placeLine(const std::shared_ptr<ui::View>& line, double centreOffset);
    void placeButton(const std::shared_ptr<ui::Button>& button, double width, double centreOffsetX);
    void relayout();

    std::weak_ptr<QMMediaPlayerErrorViewDelegate> delegate_;
    long currentStyle_ = kStyleMessageOnly;
    std::shared_ptr<ui::Label> errorLabel_;
    std::shared_ptr<ui::Label> errorCodeLabel_;
    std::shared_ptr<ui::Button> retryButton_;
    std::shared_ptr<ui::Button> ignoreButton_;
    std::shared_ptr<ui::Button> feedBackButton_;
};
