#pragma once
#include <memory>
#include <optional>

#include "Classes/Mine/Setting/WNSettingViewCell.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {
class TableView;
}

// The settings page, a child page of the personal page: three rows of text
// (notifications, feedback group, About with the logo and version). Five
// taps on the logo open the diagnostics page.
class WNSettngsViewController : public ui::ViewController,
                                public ui::TableViewDataSource,
                                public ui::TableViewDelegate,
                                public WNSettingAboutCellDelegate {
public:
    void viewDidLoad() override;
    const std::shared_ptr<ui::TableView>& myTableView() const { return myTableView_; }

    int numberOfRowsInSection(ui::TableView& tableView, int section) override { return 3; }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::optional<double> heightForRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void willDisplayCell(ui::TableView& tableView, ui::TableViewCell& cell, const ui::IndexPath& indexPath) override;
    void didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) override;
    void imageClickGoToPrivacy() override;

private:
    std::shared_ptr<ui::TableView> myTableView_;
};
