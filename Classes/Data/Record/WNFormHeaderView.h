#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {
class Label;
}

// The column titles over a record table, in equal columns between two
// hairlines. The score column always reads "比分(半场)", its bracket grey.
class WNFormHeaderView : public ui::View {
public:
    static constexpr const char* kScoreTitle = "比分";

    WNFormHeaderView();

    // Replaces the titles (and their labels) shown.
    void setTitleArray(std::vector<std::string> titles);

    const std::vector<std::string>& titleArray() const { return titleArray_; }
    const std::vector<std::shared_ptr<ui::Label>>& titleLabelArray() const { return titleLabelArray_; }
    const std::shared_ptr<ui::View>& topLine() const { return topLine_; }
    const std::shared_ptr<ui::View>& bottomLine() const { return bottomLine_; }
    void layoutSubviews() override;
    std::string className() const override { return "WNFormHeaderView"; }

private:
    void creatSubviewsWithArray(const std::vector<std::string>& titles);

    std::vector<std::string> titleArray_;
    std::vector<std::shared_ptr<ui::Label>> titleLabelArray_;
    std::shared_ptr<ui::View> topLine_, bottomLine_;
};
