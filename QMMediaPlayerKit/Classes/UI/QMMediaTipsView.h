#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// A small rounded bubble with one line of white text for short notices.
class QMMediaTipsView : public ui::View {
public:
    QMMediaTipsView(long appearenceStyle, const std::string& text);

    long appearenceStyle() const { return appearenceStyle_; }
    const std::shared_ptr<ui::Label>& tipsLabel() const { return tipsLabel_; }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaTipsView"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Label> tipsLabel_;
};
