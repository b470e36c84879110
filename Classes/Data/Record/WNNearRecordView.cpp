#include "Classes/Data/Record/WNNearRecordView.h"

#include "Classes/Data/Record/WNRecordValue.h"
#include "platform/ui/Label.h"

namespace {

const std::vector<std::string> kNearTitles{"比赛日期", "主队", "比分", "客队", "赛事", "胜负"};
const std::vector<std::string> kFutureTitles{"比赛日期", "主队", "比分", "客队", "赛事"};

}  // namespace

WNNearRecordView::WNNearRecordView(const std::string& title) : WNRecordBlockView(title, true, kNearTitles) {}

std::string WNNearRecordView::summaryText(const nlohmann::json& entry) {
    using WNRecordValue::member;
    const nlohmann::json* stats = member(entry, "stats");
    nlohmann::json none = nlohmann::json::object();
    const nlohmann::json& s = stats ? *stats : none;
    auto value = [&](const char* key) { return WNRecordValue::countTextOr(member(s, key), "0"); };
    int64_t played = WNRecordValue::integer(member(s, "win")) + WNRecordValue::integer(member(s, "flat")) +
                     WNRecordValue::integer(member(s, "lose"));
    return "近" + std::to_string(played) + "场" + value("win") + "胜" + value("flat") + "平" + value("lose") + "负,进" +
           value("goal") + "球失" + value("concede") + "球";
}

void WNNearRecordView::setRecordData(nlohmann::json entry) {
    recordData_ = std::move(entry);
    nearRecordLabel()->setText(summaryText(recordData_));
}

WNFutureRecordFirstView::WNFutureRecordFirstView() : WNRecordBlockView("未来比赛", false, kFutureTitles) {}

WNFutureRecordSecondView::WNFutureRecordSecondView() : WNRecordBlockView("", false, kFutureTitles) {}
