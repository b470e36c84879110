#pragma once
#include <mutex>
#include <optional>
#include <string>

// The general pasteboard: the text the user copied last, if any.
class Pasteboard {
public:
    static Pasteboard& generalPasteboard();

    std::optional<std::string> string() const;
    void setString(std::optional<std::string> text);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> string_;
};
