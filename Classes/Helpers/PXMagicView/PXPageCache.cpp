#include "Classes/Helpers/PXMagicView/PXPageCache.h"

#include <algorithm>

#include "platform/ui/ViewController.h"

PXPageCache::Entries::iterator PXPageCache::find(const std::string& identifier) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identifier == identifier; });
}

PXPageCache::Entries::const_iterator PXPageCache::find(const std::string& identifier) const {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.identifier == identifier; });
}

void PXPageCache::touch(Entries::iterator entry) { entries_.splice(entries_.begin(), entries_, entry); }

void PXPageCache::add(const std::string& identifier, std::shared_ptr<ui::ViewController> page) {
    auto entry = find(identifier);
    if (entry == entries_.end()) {
        entries_.push_front({identifier, {}});
        entry = entries_.begin();
        if (entries_.size() > countLimit_) entries_.pop_back();
    } else {
        touch(entry);
    }
    auto& pages = entry->pages;
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(std::move(page));
}

std::shared_ptr<ui::ViewController> PXPageCache::take(const std::string& identifier) {
    auto entry = find(identifier);
    if (entry == entries_.end()) return nullptr;
    touch(entry);
    if (entry->pages.empty()) return nullptr;
    auto page = std::move(entry->pages.back());
    entry->pages.pop_back();
    return page;
}

size_t PXPageCache::pageCount(const std::string& identifier) const {
    auto entry = find(identifier);
    return entry == entries_.end() ? 0 : entry->pages.size();
}
