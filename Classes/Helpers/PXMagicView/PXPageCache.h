#pragma once
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class ViewController;
}

// Idle pages of the paging container, a set per reuse identifier. It holds at
// most countLimit identifiers: storing a new one past the limit drops the set
// used least recently, with its pages.
class PXPageCache {
public:
    explicit PXPageCache(size_t countLimit) : countLimit_(countLimit) {}

    // Adds the page to its identifier's set (once); the set becomes the most recent.
    void add(const std::string& identifier, std::shared_ptr<ui::ViewController> page);
    // Takes any one idle page of the identifier out, or null.
    std::shared_ptr<ui::ViewController> take(const std::string& identifier);
    void removeAll() { entries_.clear(); }

    size_t entryCount() const { return entries_.size(); }
    size_t pageCount(const std::string& identifier) const;
    size_t countLimit() const { return countLimit_; }

private:
    struct Entry {
        std::string identifier;
        std::vector<std::shared_ptr<ui::ViewController>> pages;
    };
    using Entries = std::list<Entry>;

    Entries::iterator find(const std::string& identifier);
    Entries::const_iterator find(const std::string& identifier) const;
    // Moves the entry to the front (most recent).
    void touch(Entries::iterator entry);

    size_t countLimit_;
    // Most recently stored first.
    Entries entries_;
};
