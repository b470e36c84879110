#include "Classes/Mine/Setting/WNLogViewController.h"

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Setting/WNLogDetailViewController.h"
#include "Classes/Mine/Setting/WNLogMail.h"
#include "NetworkService/Helpers/WNLogSecrets.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/log/FileLogger.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"

namespace {

constexpr const char* kCellId = "cellId";

std::vector<std::string> splitAtLineFeeds(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t feed = text.find('\n'); feed != std::string::npos; feed = text.find('\n', start)) {
        lines.push_back(text.substr(start, feed - start));
        start = feed + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

WNLogViewCell::WNLogViewCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : ui::TableViewCell(style, std::move(reuseIdentifier)) {
    loadComponents();
}

void WNLogViewCell::loadComponents() {
    const double width = ui::Screen::main().size().width;
    contentView()->setFrame({0, 0, width, WNLogViewController::kRowHeight});
    nameLabel = std::make_shared<ui::Label>();
    nameLabel->setTextAlignment(ui::TextAlignment::Left);
    nameLabel->setFont(ui::Font::systemFont(15));
    nameLabel->setTextColor(ui::Color::rgb(54, 54, 54));
    nameLabel->setNumberOfLines(0);
    contentView()->addSubview(nameLabel);
    nameLabel->makeConstraints([&](ui::ConstraintMaker& make) {
        make.top().equalTo(contentView());
        make.left().equalTo(contentView()).offset(20);
        make.right().equalTo(contentView()).offset(-20);
        make.height().equalTo(54);
    });
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(ui::Color::rgb(228, 228, 228));
    contentView()->addSubview(line);
    line->makeConstraints([&](ui::ConstraintMaker& make) {
        make.edges().equalTo(contentView()).insets(ui::EdgeInsets{54, 20, 0, 20});
    });
}

void WNLogViewController::viewDidLoad() {
    WNViewController::viewDidLoad();
    initNavigationBar();
    loadComponents();
    setNavigationBarTitlle();
}

void WNLogViewController::initNavigationBar() {
    loadBackButton();
    interactivePopGestureEnabled(true);
    view()->setBackgroundColor(ui::Color::whiteColor());
}

void WNLogViewController::setNavigationBarTitlle() {
    if (auto back = backButton.lock()) back->setTitle(title(), ui::ControlState::Normal);
}

const std::shared_ptr<ui::TableView>& WNLogViewController::tableView() {
    if (!tableView_) {
        const auto screen = ui::Screen::main().size();
        tableView_ = std::make_shared<ui::TableView>(ui::Rect{0, 65, screen.width, screen.height - 65});
        tableView_->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
        tableView_->setSeparatorColor(ui::Color::clearColor());
        tableView_->setRowHeight(kRowHeight);
        tableView_->setBackgroundColor(ui::Color::hex("#fafafa"));
        tableView_->setTableFooterView(std::make_shared<ui::Button>());
        tableView_->setDelegate(this);
        tableView_->setDataSource(this);
    }
    return tableView_;
}

const std::shared_ptr<ui::View>& WNLogViewController::backgroundView() {
    if (!backgroundView_) {
        const auto screen = ui::Screen::main().size();
        backgroundView_ = std::make_shared<ui::View>(ui::Rect{0, 0, screen.width, screen.height});
        backgroundView_->setBackgroundColor(ui::Color::clearColor());
        auto picture = ui::Image::named("320_320");
        const ui::Size imageSize{picture->size().width * screen.width / 1024,
                                 picture->size().height * screen.height / 768};
        const double textHeight = screen.height == 480 ? 17 : 20;
        const double total = imageSize.height + 20 + textHeight;
        const double middle = screen.height / 2;
        auto image = std::make_shared<ui::ImageView>(picture);
        image->setFrame({(screen.width - imageSize.width) / 2, middle - total / 2, imageSize.width, imageSize.height});
        backgroundView_->addSubview(image);
        auto text = std::make_shared<ui::Label>(ui::Rect{0, middle + total / 2 - textHeight, screen.width, textHeight});
        text->setText("暂无日志信息");
        text->setTextColor(ui::Color::hex("#bebebe"));
        text->setTextAlignment(ui::TextAlignment::Center);
        text->setFont(ui::Font::systemFont(screen.height == 480 ? 14 : 16));
        backgroundView_->addSubview(text);
    }
    return backgroundView_;
}

void WNLogViewController::readCurrentLogFile() {
    // The application's file logger is the first registered; the first file
    // logger is taken so that a logger added before it is passed over.
    std::shared_ptr<logging::FileLogger> fileLogger;
    for (const auto& logger : logging::Log::allLoggers())
        if (!fileLogger) fileLogger = std::dynamic_pointer_cast<logging::FileLogger>(logger);
    auto info = fileLogger ? fileLogger->currentLogFileInfo() : std::nullopt;
    if (!info) return;
    logName_ = info->fileName;
    logString_ = foundation::AtomicFile::read(info->filePath);
    // Lines written before credentials were masked at logging time are masked here.
    if (logString_) logString_ = WNLogSecrets::maskedText(*logString_);
}

void WNLogViewController::loadComponents() {
    view()->addSubview(tableView());
    readCurrentLogFile();
    if (!logString_ || logString_->empty()) {
        showEmptyState();
        return;
    }
    logArray_ = splitAtLineFeeds(*logString_);
    setTitle("日志(" + std::to_string(logArray_.size()) + ")");
    const double width = ui::Screen::main().size().width;
    auto button = std::make_shared<ui::Button>(ui::Rect{width - 50 - width * 25 / 1024, 27.5, 50, 30});
    button->setTitle("反馈");
    button->setTitleColor(ui::Color::whiteColor());
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->addTarget(
        this, [this](ui::Control&) { rightBtnTouched(); }, ui::ControlEvent::TouchUpInside);
    view()->addSubview(button);
    feedbackButton_ = button;
}

void WNLogViewController::showEmptyState() {
    setTitle("日志列表");
    tableView()->insertSubview(backgroundView(), 0);
}

int WNLogViewController::numberOfRowsInSection(ui::TableView&, int) { return static_cast<int>(logArray_.size()); }

std::shared_ptr<ui::TableViewCell> WNLogViewController::cellForRowAtIndexPath(ui::TableView& tableView,
                                                                              const ui::IndexPath& indexPath) {
    auto cell = std::dynamic_pointer_cast<WNLogViewCell>(tableView.dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) cell = std::make_shared<WNLogViewCell>(ui::TableViewCellStyle::Default, kCellId);
    cell->nameLabel->setText(logArray_.at(indexPath.row));
    return cell;
}

void WNLogViewController::didSelectRowAtIndexPath(ui::TableView& tableView, const ui::IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    auto detail = std::make_shared<WNLogDetailViewController>(logArray_.at(indexPath.row), logName_);
    if (auto* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void WNLogViewController::rightBtnTouched() { WNLogMail::rightBtnTouched(*this, this, logString_, logName_); }

void WNLogViewController::displayMailPicker() { WNLogMail::displayMailPicker(*this, this, logString_, logName_); }

void WNLogViewController::mailComposeControllerDidFinish(mail::MailComposeViewController&, mail::MailComposeResult,
                                                         const std::optional<std::string>&) {
    dismissViewController(true);
}
