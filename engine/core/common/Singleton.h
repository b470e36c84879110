#pragma once

namespace core::common {

// One process-wide instance of T, created and destroyed explicitly by its
// owner (start-up creates the engine's services in order, exit destroys them).
// Readers use Instance() without a null test: they rely on that order.
template <typename T>
class Singleton {
public:
    // False, changing nothing, when the instance already exists.
    static bool Create() {
        if (instance_ != nullptr) return false;
        instance_ = new T();
        return true;
    }

    static void Destroy() {
        delete instance_;
        instance_ = nullptr;
    }

    static T* Instance() { return instance_; }

protected:
    Singleton() = default;
    ~Singleton() = default;

private:
    static inline T* instance_ = nullptr;
};

}  // namespace core::common
