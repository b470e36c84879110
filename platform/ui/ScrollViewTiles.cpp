#include "platform/ui/ScrollViewTiles.h"

#include <set>

#include "platform/ui/View.h"

namespace ui {

void ScrollViewTiles::update(const std::vector<Wanted>& wanted, const Make& make, const Drop& drop) {
    std::set<Key> keys;
    for (auto& w : wanted) keys.insert(w.key);
    std::vector<Key> gone;
    for (auto& [key, view] : shown_) {
        if (!keys.count(key)) gone.push_back(key);
    }
    for (auto& key : gone) this->drop(key, drop);
    for (auto& w : wanted) {
        auto it = shown_.find(w.key);
        if (it != shown_.end()) {
            it->second->setFrame(w.frame);
            continue;
        }
        if (auto view = make(w.key, w.frame)) shown_[w.key] = std::move(view);
    }
}

void ScrollViewTiles::dropAll(const Drop& drop) {
    auto all = std::move(shown_);
    shown_.clear();
    for (auto& [key, view] : all) drop(key, view);
}

void ScrollViewTiles::drop(const Key& key, const Drop& drop) {
    auto it = shown_.find(key);
    if (it == shown_.end()) return;
    auto view = std::move(it->second);
    shown_.erase(it);
    drop(key, view);
}

std::shared_ptr<View> ScrollViewTiles::find(const Key& key) const {
    auto it = shown_.find(key);
    return it == shown_.end() ? nullptr : it->second;
}

std::optional<ScrollViewTiles::Key> ScrollViewTiles::keyOf(const View* view) const {
    for (auto& [key, shown] : shown_) {
        if (shown.get() == view) return key;
    }
    return std::nullopt;
}

}  // namespace ui
