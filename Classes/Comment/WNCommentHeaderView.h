#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The comment list's header: a thin top line, an accent bar, "精彩评论" and
// the count "共N条"; or an empty view of height 0 when made without header.
class WNCommentHeaderView : public ui::View {
public:
    WNCommentHeaderView(bool showHeader, double width);

    std::shared_ptr<ui::Label> commentCountLabel() const { return commentCountLabel_.lock(); }
    std::shared_ptr<ui::View> topLine() const { return topLine_.lock(); }
    // Writes "共N条" and fits the label to it.
    void setCommentCount(long count);
    std::string className() const override { return "WNCommentHeaderView"; }

private:
    void build(double width);

    std::weak_ptr<ui::Label> commentCountLabel_;
    std::weak_ptr<ui::View> topLine_;
};
