#include "platform/ui/AlertController.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

constexpr double kMargin = 16;
constexpr double kFieldHeight = 30;

std::shared_ptr<Label> makeLabel(const std::string& text, const Font& font, double width) {
    auto label = make<Label>();
    label->setText(text);
    label->setFont(font);
    label->setNumberOfLines(0);
    label->setTextAlignment(TextAlignment::Center);
    label->setSize(label->sizeThatFits({width, 0}));
    return label;
}

}  // namespace

AlertController::AlertController(std::string title, std::string message, AlertControllerStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void AlertController::addAction(std::shared_ptr<AlertAction> action) {
    if (action) actions_.push_back(std::move(action));
}

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    if (style_ != AlertControllerStyle::Alert) return;
    auto field = make<TextField>();
    field->setBorderStyle(TextBorderStyle::Line);
    if (configure) configure(*field);
    textFields_.push_back(field);
}

bool AlertController::chooseAction(const std::string& title) {
    auto it = std::find_if(actions_.begin(), actions_.end(), [&](auto& a) { return a->title() == title; });
    if (chosen_ || it == actions_.end() || !(*it)->isEnabled()) return false;
    chooseAction(*it);
    return true;
}

void AlertController::chooseAction(const std::shared_ptr<AlertAction>& action) {
    if (chosen_ || !action || !action->isEnabled()) return;
    chosen_ = true;
    std::weak_ptr<AlertAction> weak = action;
    auto keep = shared_from_this();
    dismissViewController(true, [weak, keep] {
        if (auto a = weak.lock()) a->run();
    });
}

void AlertController::loadView() { ViewController::loadView(); }

std::shared_ptr<Button> AlertController::makeButton(const std::shared_ptr<AlertAction>& action) {
    auto button = make<Button>(ButtonType::System);
    button->setTitle(action->title());
    button->setEnabled(action->isEnabled());
    if (action->style() == AlertActionStyle::Cancel) button->titleLabel()->setFont(Font::boldSystemFont(17));
    if (action->style() == AlertActionStyle::Destructive) button->setTitleColor(Color::redColor());
    std::weak_ptr<AlertAction> weakAction = action;
    std::weak_ptr<ViewController> weakSelf = weak_from_this();
    button->addTarget(
        this,
        [weakAction, weakSelf](Control&) {
            auto self = std::static_pointer_cast<AlertController>(weakSelf.lock());
            auto chosen = weakAction.lock();
            if (self && chosen) self->chooseAction(chosen);
        },
        ControlEvent::TouchUpInside);
    return button;
}

// The panel: title, message, text fields, then the buttons (two side by side
// in an alert, else one per row; an action sheet's cancel button last).
void AlertController::viewDidLoad() {
    ViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(Color::blackColor().withAlpha(0.4));
    double width = style_ == AlertControllerStyle::Alert ? kAlertWidth : 304;
    auto panel = make<View>();
    panel->setBackgroundColor(Color::whiteColor());
    panel->layer().setCornerRadius(13);
    double y = kMargin;
    for (auto& [text, font] :
         {std::pair{title_, Font::boldSystemFont(17)}, std::pair{message_, Font::systemFont(13)}}) {
        if (text.empty()) continue;
        auto label = makeLabel(text, font, width - 2 * kMargin);
        label->setFrame({kMargin, y, width - 2 * kMargin, label->frame().size.height});
        panel->addSubview(label);
        y = label->frame().maxY() + 4;
    }
    for (auto& field : textFields_) {
        field->setFrame({kMargin, y + 4, width - 2 * kMargin, kFieldHeight});
        panel->addSubview(field);
        y = field->frame().maxY();
    }
    y += kMargin;
    auto ordered = actions_;
    if (style_ == AlertControllerStyle::ActionSheet) {
        std::stable_partition(ordered.begin(), ordered.end(),
                              [](auto& a) { return a->style() != AlertActionStyle::Cancel; });
    }
    bool sideBySide = style_ == AlertControllerStyle::Alert && ordered.size() == 2;
    for (size_t i = 0; i < ordered.size(); ++i) {
        auto button = makeButton(ordered[i]);
        if (sideBySide)
            button->setFrame({i * width / 2, y, width / 2, kButtonHeight});
        else
            button->setFrame({0, y + i * kButtonHeight, width, kButtonHeight});
        panel->addSubview(button);
    }
    double rows = sideBySide ? 1 : static_cast<double>(ordered.size());
    double height = y + rows * kButtonHeight;
    Rect screen = root->bounds();
    double top =
        style_ == AlertControllerStyle::Alert ? (screen.size.height - height) / 2 : screen.size.height - height - 8;
    panel->setFrame({(screen.size.width - width) / 2, top, width, height});
    root->addSubview(panel);
}

}  // namespace ui
