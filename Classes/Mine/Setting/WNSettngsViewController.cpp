#include "Classes/Mine/Setting/WNSettngsViewController.h"

#include "Classes/Mine/Setting/WNPrivacyViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

void WNSettngsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    const double height = ui::Screen::main().size().height - 20;
    myTableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 0, ui::wScale(724), height}, ui::TableViewStyle::Plain);
    myTableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    myTableView_->setShowsVerticalScrollIndicator(false);
    myTableView_->setBackgroundColor(ui::Color::clearColor());
    myTableView_->setContentOffset({0, 0});
    myTableView_->setDataSource(this);
    myTableView_->setDelegate(this);
    view()->addSubview(myTableView_);
}

std::shared_ptr<ui::TableViewCell> WNSettngsViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    auto reused = [&](const char* identifier) { return tableView.dequeueReusableCellWithIdentifier(identifier); };
    switch (indexPath.row) {
        case 0:
            if (auto cell = reused("WNSettingNoticeCell")) return cell;
            return std::make_shared<WNSettingNoticeCell>("WNSettingNoticeCell");
        case 1:
            if (auto cell = reused("WNSettingFeedbackCell")) return cell;
            return std::make_shared<WNSettingFeedbackCell>("WNSettingFeedbackCell");
        default: {
            auto cell = std::dynamic_pointer_cast<WNSettingAboutCell>(reused("WNSettingAboutCell"));
            if (!cell) cell = std::make_shared<WNSettingAboutCell>("WNSettingAboutCell");
            cell->imageDelegate = this;
            return cell;
        }
    }
}

std::optional<double> WNSettngsViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
    switch (indexPath.row) {
        case 0: return WNSettingNoticeCell::getSettingCellHeight();
        case 1: return WNSettingFeedbackCell::getSettingCellHeight();
        default: return WNSettingAboutCell::getSettingCellHeight();
    }
}

void WNSettngsViewController::willDisplayCell(ui::TableView&, ui::TableViewCell& cell, const ui::IndexPath&) {
    cell.setBackgroundColor(ui::Color::clearColor());
}

void WNSettngsViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void WNSettngsViewController::imageClickGoToPrivacy() {
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::make_shared<WNPrivacyViewController>(), true);
}
