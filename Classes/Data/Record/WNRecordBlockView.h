#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class Team;
class WNActionTopTitleView;
class WNFormHeaderView;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The block over one team's recent or upcoming matches: an optional title
// row (the left team's block only), the club logo, an optional one-line
// summary and the column titles of the rows below.
class WNRecordBlockView : public ui::View {
public:
    void setTeam(std::shared_ptr<Team> team);

    const std::shared_ptr<Team>& team() const { return team_; }
    const std::shared_ptr<WNActionTopTitleView>& titleView() const { return titleView_; }
    const std::shared_ptr<ui::ImageView>& iconImageView() const { return iconImageView_; }
    // Null on a block without a summary.
    const std::shared_ptr<ui::Label>& nearRecordLabel() const { return nearRecordLabel_; }
    const std::shared_ptr<WNFormHeaderView>& formHeaderView() const { return formHeaderView_; }
    void layoutSubviews() override;

protected:
    // title: empty for a block without a title row.
    WNRecordBlockView(const std::string& title, bool withSummary, std::vector<std::string> columnTitles);

private:
    std::shared_ptr<Team> team_;
    std::shared_ptr<WNActionTopTitleView> titleView_;
    std::shared_ptr<ui::ImageView> iconImageView_;
    std::shared_ptr<ui::Label> nearRecordLabel_;
    std::shared_ptr<WNFormHeaderView> formHeaderView_;
};
