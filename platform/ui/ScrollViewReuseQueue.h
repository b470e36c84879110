#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class View;

// The idle views of a table or collection view, kept per reuse identifier,
// and the factories registered to make new ones.
class ScrollViewReuseQueue {
public:
    using Factory = std::function<std::shared_ptr<View>(const std::string& identifier)>;

    void registerFactory(const std::string& identifier, Factory factory);
    bool hasFactory(const std::string& identifier) const { return factories_.count(identifier) > 0; }
    // An idle view for the identifier, or null.
    std::shared_ptr<View> takeIdle(const std::string& identifier);
    // An idle view, else a new one from the factory, else null.
    std::shared_ptr<View> takeOrMake(const std::string& identifier);
    void putIdle(const std::string& identifier, std::shared_ptr<View> view);
    size_t idleCount(const std::string& identifier) const;

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<View>>> idle_;
};

}  // namespace ui
