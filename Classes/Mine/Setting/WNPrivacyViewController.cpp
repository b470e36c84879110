#include "Classes/Mine/Setting/WNPrivacyViewController.h"

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Setting/WNLogViewController.h"
#include "Classes/Mine/Setting/WNObjectExplorer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

namespace {

constexpr const char* kPrivacyCellId = "ColorCell";

}  // namespace

WNPrivacyTableViewCell::WNPrivacyTableViewCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    contentView()->setFrame({0, 0, ui::Screen::main().size().width, WNPrivacyViewController::kRowHeight});
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setTextAlignment(ui::TextAlignment::Left);
    nameLabel->setFont(ui::Font::systemFont(15));
    nameLabel->setTextColor(ui::Color::hex("00a6e3"));
    contentView()->addSubview(nameLabel);
    nameLabel->makeConstraints([&](ui::ConstraintMaker& make) {
        make.height().equalTo(30);
        make.top().equalTo(contentView());
        make.left().equalTo(contentView()).offset(20);
        make.right().equalTo(contentView()).offset(-20);
    });
    infoLabel = std::make_shared<ui::TextView>();
    infoLabel->setTextAlignment(ui::TextAlignment::Left);
    infoLabel->setFont(ui::Font::systemFont(14));
    infoLabel->setTextColor(ui::Color::hex("767676"));
    infoLabel->setEditable(false);
    contentView()->addSubview(infoLabel);
    infoLabel->makeConstraints([&](ui::ConstraintMaker& make) {
        make.edges().equalTo(contentView()).insets(ui::EdgeInsets{30, 20, 0, 20});
    });
    auto line = std::make_shared<ui::Label>();
    line->setBackgroundColor(ui::Color::rgb(228, 228, 228));
    contentView()->addSubview(line);
    line->makeConstraints([&](ui::ConstraintMaker& make) {
        make.edges().equalTo(contentView()).insets(ui::EdgeInsets{59, 20, 0, 20});
    });
}

void WNPrivacyTableViewCell::refreshSelfContent(const WNPrivacyInfo& info) {
    nameLabel->setText(info.name);
    infoLabel->setText(info.info.value_or(""));
    infoLabel->setHidden(!info.info || info.info->empty());
}

std::string WNPrivacyViewController::partiallyShown(const std::string& value) {
    if (value.empty()) return value;
    if (value.size() <= 8) return "****";
    return value.substr(0, 4) + "****" + value.substr(value.size() - 4);
}

void WNPrivacyViewController::viewDidLoad() {
    WNViewController::viewDidLoad();
    loadBackButton();
    interactivePopGestureEnabled(true);
    if (auto back = backButton.lock()) back->setTitle("菜单", ui::ControlState::Normal);
    view()->setBackgroundColor(ui::Color::whiteColor());

    const auto screen = ui::Screen::main().size();
    listTable_ = std::make_shared<ui::TableView>(ui::Rect{0, 65, screen.width, screen.height - 65});
    listTable_->setSeparatorColor(ui::Color::clearColor());
    listTable_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    listTable_->setBackgroundColor(ui::Color::whiteColor());
    listTable_->setDelegate(this);
    listTable_->setDataSource(this);
    listTable_->setTableFooterView(std::make_shared<ui::Button>());
    view()->addSubview(listTable_);

    buildRows();
    listTable_->reloadData();
}

void WNPrivacyViewController::buildRows() {
    const auto device = foundation::Device::current();
    auto& standard = foundation::UserDefaults::standard();
    auto& group = foundation::UserDefaults::appGroup();
    auto shownInPart = [](std::optional<std::string> value) -> std::optional<std::string> {
        if (!value) return std::nullopt;
        return partiallyShown(*value);
    };
#if WN_DEBUG_TOOLS
    dataArray_.push_back({WNObjectExplorer::kName, std::nullopt});
#endif
    dataArray_.push_back({"设备名称", device.name});
    dataArray_.push_back({"系统名称", device.systemName});
    dataArray_.push_back({"系统版本", device.systemVersion});
    dataArray_.push_back({"手机模式", device.model});
    dataArray_.push_back({"应用程序版本", foundation::Bundle::main().buildVersion()});
    dataArray_.push_back({"设备唯一标识", partiallyShown(WNUtitiesMethod::keyChainValue())});
    if (auto launched = standard.optionalStringForKey(WNReplyDataManager::kLaunchTimeKey))
        dataArray_.push_back({"启动时间", *launched});
    dataArray_.push_back({"设备Token", shownInPart(group.optionalStringForKey("deviceTokenStr"))});
    dataArray_.push_back({std::string(kPushServiceName) + "ClientId", group.optionalStringForKey(kPushClientIdKey)});
    dataArray_.push_back({kLogRowName, std::nullopt});
}

int WNPrivacyViewController::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(dataArray_.size()); }

std::shared_ptr<ui::TableViewCell> WNPrivacyViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                                  const ui::IndexPath& indexPath) {
    auto cell =
        std::dynamic_pointer_cast<WNPrivacyTableViewCell>(tableView.dequeueReusableCellWithIdentifier(kPrivacyCellId));
    if (!cell) cell = std::make_shared<WNPrivacyTableViewCell>(kPrivacyCellId);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->refreshSelfContent(dataArray_.at(indexPath.row));
    return cell;
}

std::optional<double> WNPrivacyViewController::heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) {
    return kRowHeight;
}

void WNPrivacyViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const auto& name = dataArray_.at(indexPath.row).name;
    if (name == kLogRowName) {
        if (auto* navigation = navigationController())
            navigation->pushViewController(std::make_shared<WNLogViewController>(), true);
    }
#if WN_DEBUG_TOOLS
    if (name == WNObjectExplorer::kName) {
        WNObjectExplorer::sharedManager().setNetworkDebuggingEnabled(true);
        WNObjectExplorer::sharedManager().showExplorer();
    }
#endif
}
