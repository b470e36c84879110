#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}
class QMMediaIndicatorView;

// The black waiting view with its text and a running spinner, shown until
// the picture starts.
class QMMediaPlayerBackGroundView : public ui::View {
public:
    static constexpr const char* kConnectingText = "正在建立连接";

    explicit QMMediaPlayerBackGroundView(long appearenceStyle);

    // Safe from any thread: the text reaches the label on the main loop, and
    // a view that is gone by then is left alone.
    void updateTipsLabelTitle(const std::string& text);

    long appearenceStyle() const { return appearenceStyle_; }
    const std::shared_ptr<ui::Label>& tipsLabel() const { return tipsLabel_; }
    const std::shared_ptr<QMMediaIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerBackGroundView"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Label> tipsLabel_;
    std::shared_ptr<QMMediaIndicatorView> activityIndicatorView_;
};
