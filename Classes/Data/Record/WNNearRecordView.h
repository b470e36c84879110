#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Data/Record/WNRecordBlockView.h"

// A team's recent record over its recent matches: its logo and the summary
// "近6场3胜1平2负,进9球失5球".
class WNNearRecordView : public WNRecordBlockView {
public:
    // The team's entry of "near"; its "stats" give the summary.
    void setRecordData(nlohmann::json entry);
    const nlohmann::json& recordData() const { return recordData_; }

    static std::string summaryText(const nlohmann::json& entry);

protected:
    explicit WNNearRecordView(const std::string& title);

private:
    nlohmann::json recordData_;
};

// The left team's block, under the title "近期战绩".
class WNNearRecordFirstView : public WNNearRecordView {
public:
    WNNearRecordFirstView() : WNNearRecordView("近期战绩") {}
    std::string className() const override { return "WNNearRecordFirstView"; }
};

// The right team's block.
class WNNearRecordSecondView : public WNNearRecordView {
public:
    WNNearRecordSecondView() : WNNearRecordView("") {}
    std::string className() const override { return "WNNearRecordSecondView"; }
};

// The left team's upcoming matches, under the title "未来比赛".
class WNFutureRecordFirstView : public WNRecordBlockView {
public:
    WNFutureRecordFirstView();
    std::string className() const override { return "WNFutureRecordFirstView"; }
};

// The right team's upcoming matches.
class WNFutureRecordSecondView : public WNRecordBlockView {
public:
    WNFutureRecordSecondView();
    std::string className() const override { return "WNFutureRecordSecondView"; }
};
