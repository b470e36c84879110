#include "veltra_tracker_ios/src/VLT_Ver.h"

VLT_Ver::VLT_Ver() : mpver_(std::make_shared<veltra::Version>()) {}

VLT_Ver::VLT_Ver(std::shared_ptr<veltra::Version> designated) : mpver_(std::move(designated)) {}

void VLT_Ver::setVersion(int32_t major, int32_t minor, int32_t patch) {
    if (mpver_) mpver_->setNumbers(major, minor, patch);
}

void VLT_Ver::setVersion(int32_t major, int32_t minor, int32_t patch, veltra::TextArg build) {
    if (mpver_) mpver_->setNumbers(major, minor, patch, build);
}

void VLT_Ver::setVersion(veltra::TextArg text) {
    if (mpver_) mpver_->setText(text);
}

std::string VLT_Ver::toString() const { return mpver_ ? mpver_->toString() : std::string(); }

bool VLT_Ver::hasRequiredFields() const { return mpver_ && mpver_->hasRequiredFields(); }

veltra::Version VLT_Ver::value() const { return mpver_ ? *mpver_ : veltra::Version(); }
