#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

namespace ui {
class TableView;
}

// A page of the Mine tab's right pane that lists stored items in titled
// sections, read anew each time it appears and on each EditOrderAndCollect.
class WNMineListViewController : public ui::ViewController,
                                 public ui::TableViewDataSource,
                                 public ui::TableViewDelegate {
public:
    struct Section {
        std::string title;
        std::vector<std::string> rows;
    };

    ~WNMineListViewController() override;

    const std::shared_ptr<ui::TableView>& tableView() const { return tableView_; }
    const std::vector<Section>& sections() const { return sections_; }
    void reloadFromStore();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSectionsInTableView(ui::TableView& tableView) override;
    int numberOfRowsInSection(ui::TableView& tableView, int section) override;
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView& tableView,
                                                             const ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(ui::TableView& tableView, int section) override;

protected:
    // The sections as the store holds them now; empty ones are left out.
    virtual std::vector<Section> loadSections() = 0;

private:
    std::shared_ptr<ui::TableView> tableView_;
    std::vector<Section> sections_;
    size_t observer_ = 0;
};

// My reservations: the reserved matches, coming ones first.
class WNOrderCollectionViewController : public WNMineListViewController {
protected:
    std::vector<Section> loadSections() override;
};

// My favourites: the collected news and albums.
class WNGatherCollectionViewController : public WNMineListViewController {
protected:
    std::vector<Section> loadSections() override;
};
