#pragma once
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace foundation {

// One change of an observed property. The values are the property's own
// type (std::any_cast<T>); empty when unknown.
struct KeyValueChange {
    const void* object = nullptr;
    std::string keyPath;
    std::any oldValue;
    std::any newValue;
    bool initial = false;  // the call made at registration for Initial
    const void* context = nullptr;
};

// Base of model and player objects whose properties others observe. A
// setter reports each set through didChangeValueForKey (every set, even to
// an equal value); observers of "a" and of key paths under it ("a.b") are
// called synchronously on the setting thread, in registration order.
class KeyValueObservable {
public:
    using Handler = std::function<void(const KeyValueChange&)>;
    using Token = uint64_t;
    enum Options : unsigned { New = 1, Old = 2, Initial = 4 };

    KeyValueObservable() = default;
    KeyValueObservable(const KeyValueObservable&) : KeyValueObservable() {}  // observers stay with the original
    KeyValueObservable& operator=(const KeyValueObservable&) { return *this; }
    virtual ~KeyValueObservable();

    Token addObserver(const void* observer, const std::string& keyPath, unsigned options, Handler handler,
                      const void* context = nullptr);
    void removeObserver(Token token);
    // A null context removes the observer's registrations for the key path
    // whatever their context.
    void removeObserver(const void* observer, const std::string& keyPath, const void* context = nullptr);
    void removeObserver(const void* observer);
    size_t observationCount() const;

    // The current value of a key, for Initial registrations; subclasses
    // answer for the keys they let others observe.
    virtual std::any valueForKey(const std::string& key) const { return {}; }

protected:
    void didChangeValueForKey(const std::string& key, std::any oldValue, std::any newValue);

    // Assigns and reports: setObserved(score_, value, "score").
    template <typename T>
    void setObserved(T& field, T value, const std::string& key) {
        T old = field;
        field = std::move(value);
        didChangeValueForKey(key, std::move(old), field);
    }

private:
    struct Observation {
        Token token;
        const void* observer;
        std::string keyPath;
        unsigned options;
        const void* context;
        std::shared_ptr<Handler> handler;
    };
    bool isRegistered(Token token) const;

    mutable std::mutex mutex_;
    std::vector<Observation> observations_;
    Token nextToken_ = 1;
};

}  // namespace foundation
