#include "Classes/Mine/Setting/WNLogDetailViewController.h"

#include "Classes/Base/WNNaviButton.h"
#include "Classes/Mine/Setting/WNLogMail.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

WNLogDetailViewController::WNLogDetailViewController(std::string logString, std::string logName)
    : logString_(std::move(logString)), logName_(std::move(logName)) {}

void WNLogDetailViewController::viewDidLoad() {
    WNViewController::viewDidLoad();
    initNavigationBar();
    loadComponents();
}

void WNLogDetailViewController::initNavigationBar() {
    loadBackButton();
    interactivePopGestureEnabled(true);
    if (auto back = backButton.lock()) back->setTitle("日志详情", ui::ControlState::Normal);
    view()->setBackgroundColor(ui::Color::whiteColor());
}

void WNLogDetailViewController::loadComponents() {
    const auto screen = ui::Screen::main().size();
    auto text = std::make_shared<ui::TextView>(ui::Rect{0, 65, screen.width, screen.height - 65});
    text->setBackgroundColor(ui::Color::blackColor());
    text->setTextColor(ui::Color::whiteColor());
    text->setEditable(false);
    text->setText(logString_);
    view()->addSubview(text);
    textView_ = text;

    auto button = std::make_shared<ui::Button>(ui::Rect{0, 0, 50, 30});
    button->setTitle("反馈");
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->addTarget(
        this, [this](ui::Control&) { rightBtnTouched(); }, ui::ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void WNLogDetailViewController::rightBtnTouched() { WNLogMail::rightBtnTouched(*this, this, logString_, logName_); }

void WNLogDetailViewController::mailComposeControllerDidFinish(mail::MailComposeViewController&,
                                                               mail::MailComposeResult,
                                                               const std::optional<std::string>&) {
    dismissViewController(true);
}
