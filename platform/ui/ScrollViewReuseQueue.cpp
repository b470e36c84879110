#include "platform/ui/ScrollViewReuseQueue.h"

#include "platform/ui/View.h"

namespace ui {

void ScrollViewReuseQueue::registerFactory(const std::string& identifier, Factory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<View> ScrollViewReuseQueue::takeIdle(const std::string& identifier) {
    auto it = idle_.find(identifier);
    if (it == idle_.end() || it->second.empty()) return nullptr;
    auto view = std::move(it->second.back());
    it->second.pop_back();
    return view;
}

std::shared_ptr<View> ScrollViewReuseQueue::takeOrMake(const std::string& identifier) {
    if (auto view = takeIdle(identifier)) return view;
    auto factory = factories_.find(identifier);
    return factory == factories_.end() ? nullptr : factory->second(identifier);
}

void ScrollViewReuseQueue::putIdle(const std::string& identifier, std::shared_ptr<View> view) {
    if (identifier.empty() || !view) return;
    idle_[identifier].push_back(std::move(view));
}

size_t ScrollViewReuseQueue::idleCount(const std::string& identifier) const {
    auto it = idle_.find(identifier);
    return it == idle_.end() ? 0 : it->second.size();
}

}  // namespace ui
