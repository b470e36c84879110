#include "veltra_tracker_ios/src/VLT_Action.h"

#include "veltra_tracker_ios/src/TrackerHelpers.h"

VLT_Action::VLT_Action(veltra::TextArg name) : mpact_(std::make_shared<veltra::Action>()) {
    mpact_->timestamp = veltra::currentTimeMs();
    mpact_->action = name;
}

VLT_Action::VLT_Action(std::shared_ptr<veltra::Action> designated) : mpact_(std::move(designated)) {}

std::vector<VLT_Action> VLT_Action::snapshots(const std::vector<veltra::Action>& acts) {
    std::vector<VLT_Action> wrappers;
    wrappers.reserve(acts.size());
    for (const veltra::Action& step : acts) wrappers.emplace_back(std::make_shared<veltra::Action>(step));
    return wrappers;
}

int64_t VLT_Action::getTime() const { return mpact_ ? mpact_->timestamp : 0; }

std::string VLT_Action::getAction() const { return mpact_ ? mpact_->action : std::string(); }

void VLT_Action::setDes(veltra::TextArg des) {
    if (mpact_) mpact_->des = des;
}

std::string VLT_Action::getDes() const { return mpact_ ? mpact_->des : std::string(); }

void VLT_Action::addProp(veltra::TextArg key, veltra::TextArg value) {
    if (mpact_) mpact_->addProp(key, value);
}

veltra::PropMap VLT_Action::getProps() const { return mpact_ ? mpact_->props : veltra::PropMap(); }
