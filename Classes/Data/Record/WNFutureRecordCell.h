#pragma once
#include <nlohmann/json.hpp>

#include "platform/ui/TableViewCell.h"

// One upcoming match of a team.
class WNFutureRecordCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;

    void setRecordData(nlohmann::json match) { recordData_ = std::move(match); }

    const nlohmann::json& recordData() const { return recordData_; }
    std::string className() const override { return "WNFutureRecordCell"; }

private:
    nlohmann::json recordData_;
};
