#include "Classes/Helpers/Paste/Pasteboard.h"

Pasteboard& Pasteboard::generalPasteboard() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(mutex_);
    return string_;
}

void Pasteboard::setString(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    string_ = std::move(text);
}
