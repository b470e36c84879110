#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Base/WNViewController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

namespace ui {
class Label;
class TableView;
class TextView;
}  // namespace ui

// One fact on the diagnostics page.
struct WNPrivacyInfo {
    std::string name;
    std::optional<std::string> info;
    long type = -1;
};

class WNPrivacyTableViewCell : public ui::TableViewCell {
public:
    explicit WNPrivacyTableViewCell(std::string reuseIdentifier);
    void refreshSelfContent(const WNPrivacyInfo& info);

    std::shared_ptr<ui::Label> nameLabel;
    std::shared_ptr<ui::TextView> infoLabel;
};

// The hidden support page: facts about the device and the installation, the
// log viewer and, in debug builds, the object explorer. Identifiers that
// could single out the device or its pushes show only their ends.
class WNPrivacyViewController : public WNViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    static constexpr double kRowHeight = 60;
    static constexpr const char* kLogRowName = "查看日志信息";
    // App-group key under which the push service's client id is kept.
    static constexpr const char* kPushClientIdKey = "pushClientId";
    static constexpr const char* kPushServiceName = "Push";

    void viewDidLoad() override;

    const std::vector<WNPrivacyInfo>& dataArray() const { return dataArray_; }
    const std::shared_ptr<ui::TableView>& listTable() const { return listTable_; }

    // The first and last four characters with "****" between; all masked
    // for a value too short to show its ends.
    static std::string partiallyShown(const std::string& value);

    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;

private:
    void buildRows();

    std::shared_ptr<ui::TableView> listTable_;
    std::vector<WNPrivacyInfo> dataArray_;
};
