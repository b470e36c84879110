#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/ui/View.h"

class Team;
namespace ui {
class Label;
}

// What the head-to-head, recent and upcoming record headers share: the
// team (or teams) they stand for, the totals they were given, and a label
// with the team's name. The look of each header comes with the sports data
// pages.
class WNRecordHeaderView : public ui::View {
public:
    WNRecordHeaderView();

    void setTeam(std::shared_ptr<Team> team);
    void setRecordData(nlohmann::json data) { recordData_ = std::move(data); }

    const std::shared_ptr<Team>& team() const { return team_; }
    const nlohmann::json& recordData() const { return recordData_; }
    const std::shared_ptr<ui::Label>& teamLabel() const { return teamLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<Team> team_;
    nlohmann::json recordData_;
    std::shared_ptr<ui::Label> teamLabel_;
};

// The head-to-head totals of the two teams; empty, it hides its contents.
class WNFightRecordHeadView : public WNRecordHeaderView {
public:
    void setHomeTeam(std::shared_ptr<Team> team) { setTeam(std::move(team)); }
    void setAwayTeam(std::shared_ptr<Team> team) { awayTeam_ = std::move(team); }
    void setIsEmpty(bool empty);

    const std::shared_ptr<Team>& homeTeam() const { return team(); }
    const std::shared_ptr<Team>& awayTeam() const { return awayTeam_; }
    bool isEmpty() const { return isEmpty_; }
    std::string className() const override { return "WNFightRecordHeadView"; }

private:
    std::shared_ptr<Team> awayTeam_;
    bool isEmpty_ = false;
};

// Over the left team's recent matches (with the section's title).
class WNNearRecordFirstView : public WNRecordHeaderView {
public:
    std::string className() const override { return "WNNearRecordFirstView"; }
};

// Over the right team's recent matches.
class WNNearRecordSecondView : public WNRecordHeaderView {
public:
    std::string className() const override { return "WNNearRecordSecondView"; }
};

// Over the left team's upcoming matches (with the section's title).
class WNFutureRecordFirstView : public WNRecordHeaderView {
public:
    std::string className() const override { return "WNFutureRecordFirstView"; }
};

// Over the right team's upcoming matches.
class WNFutureRecordSecondView : public WNRecordHeaderView {
public:
    std::string className() const override { return "WNFutureRecordSecondView"; }
};
