#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/DumpText.h"

namespace ui {

namespace {

std::vector<std::shared_ptr<AlertView>>& shown() {
    static std::vector<std::shared_ptr<AlertView>> alerts;
    return alerts;
}

}  // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate, std::string cancelButtonTitle,
                     std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)),
      message_(std::move(message)),
      delegate_(delegate),
      hasCancel_(!cancelButtonTitle.empty()) {
    if (hasCancel_) buttonTitles_.push_back(std::move(cancelButtonTitle));
    for (auto& t : otherButtonTitles) buttonTitles_.push_back(std::move(t));
}

std::string AlertView::buttonTitle(int index) const {
    return index >= 0 && index < numberOfButtons() ? buttonTitles_[static_cast<size_t>(index)] : std::string();
}

int AlertView::addButton(const std::string& title) {
    buttonTitles_.push_back(title);
    return numberOfButtons() - 1;
}

void AlertView::show() {
    if (!isVisible()) shown().push_back(std::static_pointer_cast<AlertView>(shared_from_this()));
}

bool AlertView::isVisible() const {
    auto& alerts = shown();
    return std::any_of(alerts.begin(), alerts.end(), [this](auto& a) { return a.get() == this; });
}

void AlertView::clickButton(int index) {
    if (!isVisible() || index < 0 || index >= numberOfButtons()) return;
    auto keep = shared_from_this();
    if (delegate_) delegate_->alertViewClickedButton(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!isVisible()) return;
    auto keep = shared_from_this();
    std::erase_if(shown(), [this](auto& a) { return a.get() == this; });
    if (delegate_) delegate_->alertViewDidDismiss(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return shown(); }

void AlertView::resetForTesting() { shown().clear(); }

void AlertView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    words.push_back("title=" + dumpQuote(title_));
    words.push_back("message=" + dumpQuote(message_));
    for (auto& t : buttonTitles_) words.push_back("button=" + dumpQuote(t));
}

}  // namespace ui
