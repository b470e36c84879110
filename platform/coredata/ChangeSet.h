#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/coredata/EntityDescription.h"
#include "platform/coredata/Value.h"

namespace coredata {

using RowKey = std::pair<const EntityDescription*, int64_t>;

// The state of one row to write: every attribute, every to-one target, and
// the to-many lists that changed.
struct RowSnapshot {
    std::vector<Value> values;                        // by attribute index
    std::vector<std::optional<int64_t>> toOne;        // by relationship index
    std::map<int, std::vector<int64_t>> toManyLists;  // relationship index -> targets in order
};

// Changes a context hands to the store in one write. Plain data, so it can
// cross to the writer thread and be kept for a retry after a failed write.
struct ChangeSet {
    std::map<RowKey, RowSnapshot> upserts;
    std::set<RowKey> deletes;

    bool empty() const { return upserts.empty() && deletes.empty(); }

    // Folds later changes in: a later snapshot wins, to-many lists merge.
    void merge(ChangeSet&& later) {
        for (auto& [key, snapshot] : later.upserts) {
            auto it = upserts.find(key);
            if (it == upserts.end()) {
                upserts.emplace(key, std::move(snapshot));
                continue;
            }
            auto lists = std::move(it->second.toManyLists);
            for (auto& [index, targets] : snapshot.toManyLists) lists[index] = std::move(targets);
            it->second = std::move(snapshot);
            it->second.toManyLists = std::move(lists);
        }
        for (const RowKey& key : later.deletes) {
            upserts.erase(key);
            deletes.insert(key);
        }
    }

    std::vector<RowKey> keys() const {
        std::vector<RowKey> all;
        for (const auto& [key, snapshot] : upserts) all.push_back(key);
        all.insert(all.end(), deletes.begin(), deletes.end());
        return all;
    }
};

}  // namespace coredata
