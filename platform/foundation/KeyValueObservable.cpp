#include "platform/foundation/KeyValueObservable.h"

#include <algorithm>

namespace foundation {

KeyValueObservable::~KeyValueObservable() = default;

KeyValueObservable::Token KeyValueObservable::addObserver(const void* observer, const std::string& keyPath,
                                                          unsigned options, Handler handler, const void* context) {
    auto shared = std::make_shared<Handler>(std::move(handler));
    Token token;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        observations_.push_back({token, observer, keyPath, options, context, shared});
    }
    if (options & Initial) {
        KeyValueChange change{this, keyPath, {}, {}, true, context};
        if (options & New) change.newValue = valueForKey(keyPath.substr(0, keyPath.find('.')));
        (*shared)(change);
    }
    return token;
}

void KeyValueObservable::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(observations_, [&](const Observation& o) { return o.token == token; });
}

void KeyValueObservable::removeObserver(const void* observer, const std::string& keyPath, const void* context) {
    std::lock_guard lock(mutex_);
    std::erase_if(observations_, [&](const Observation& o) {
        return o.observer == observer && o.keyPath == keyPath && (!context || o.context == context);
    });
}

void KeyValueObservable::removeObserver(const void* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(observations_, [&](const Observation& o) { return o.observer == observer; });
}

size_t KeyValueObservable::observationCount() const {
    std::lock_guard lock(mutex_);
    return observations_.size();
}

bool KeyValueObservable::isRegistered(Token token) const {
    std::lock_guard lock(mutex_);
    return std::any_of(observations_.begin(), observations_.end(),
                       [&](const Observation& o) { return o.token == token; });
}

void KeyValueObservable::didChangeValueForKey(const std::string& key, std::any oldValue, std::any newValue) {
    std::vector<Observation> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Observation& o : observations_) {
            bool exact = o.keyPath == key;
            bool under = o.keyPath.size() > key.size() && o.keyPath.compare(0, key.size(), key) == 0 &&
                         o.keyPath[key.size()] == '.';
            if (exact || under) matching.push_back(o);
        }
    }
    // Handlers run outside the lock; one removed by an earlier handler of
    // this change is not called any more.
    for (const Observation& o : matching) {
        if (!isRegistered(o.token)) continue;
        KeyValueChange change{this, o.keyPath, {}, {}, false, o.context};
        bool exact = o.keyPath == key;
        if (exact && (o.options & Old)) change.oldValue = oldValue;
        if (exact && (o.options & New)) change.newValue = newValue;
        (*o.handler)(change);
    }
}

}  // namespace foundation
