#pragma once
#include <any>
#include <map>
#include <string>

namespace foundation {

// Extra values a notification carries, by key.
using UserInfo = std::map<std::string, std::any>;

struct Notification {
    std::string name;
    const void* object = nullptr;  // the sender, or null
    UserInfo userInfo;
    // The object when it is a value rather than a sender (the number an
    // audio-session notification carries); empty otherwise.
    std::any objectValue;

    // The object value if it holds a T, else null.
    template <typename T>
    const T* objectAs() const {
        return std::any_cast<T>(&objectValue);
    }

    // The value under key if it holds a T, else null.
    template <typename T>
    const T* info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

}  // namespace foundation
