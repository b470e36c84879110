#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>

#include "rtmfp_ref.h"

namespace rtmfplib {
namespace thread {

// The stack runs on one thread, so its collections take no locks.
struct threadmode_trait {
    struct unsafe {};
};

}  // namespace thread

namespace collect {

class collection_fail : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The live objects of one kind (sessions, arenas, flow sets, crypto
// contexts), owned by the stack core. Stages and tasks reach them through
// counted references; an object leaves only when nothing refers to it any
// more, so a task can never hold a freed object.
template <class T, class ThreadMode = thread::threadmode_trait::unsafe>
class shadow_collection {
public:
    using element_type = T;

    T& add(std::unique_ptr<T> object) {
        if (!object) throw collection_fail("no object to add");
        T& added = *object;
        auto entry = std::make_unique<slot>();
        entry->object = std::move(object);
        entries_.emplace(&added, std::move(entry));
        return added;
    }

    counted_ref<T> ref(T& object) {
        slot& found = find(&object);
        return counted_ref<T>(found.object.get(), &found.references);
    }

    bool contains(const T* object) const { return entries_.count(object) != 0; }
    std::int32_t references(const T& object) const { return find(&object).references.count(); }

    void remove(const T& object) {
        slot& found = find(&object);
        if (found.references.count() != 0) throw collection_fail("object still referenced");
        entries_.erase(&object);
    }

    template <class Visit>
    void for_each(Visit visit) {
        for (auto& [key, entry] : entries_) visit(*entry->object);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    // The counter is declared after the object so that it goes first and
    // can still say which object was let go with references left.
    struct slot {
        std::unique_ptr<T> object;
        ref_counter references;
    };

    slot& find(const T* object) const {
        auto found = entries_.find(object);
        if (found == entries_.end()) throw collection_fail("object not in the collection");
        return *found->second;
    }

    std::map<const T*, std::unique_ptr<slot>> entries_;
};

}  // namespace collect

namespace impl {

// An ordered index by key over the objects of one shadow collection (the
// sessions by session id, or by handshake tag). Each entry counts as a
// reference, so an object must leave its indexes before its collection.
template <class Key, class T>
class collect_singlethread_t {
public:
    explicit collect_singlethread_t(collect::shadow_collection<T>& owner) : owner_(owner) {}

    void insert(const Key& key, T& object) {
        if (entries_.count(key)) throw collect::collection_fail("key already present");
        entries_.emplace(key, owner_.ref(object));
    }

    T* find(const Key& key) const {
        auto found = entries_.find(key);
        return found == entries_.end() ? nullptr : found->second.get();
    }

    bool erase(const Key& key) { return entries_.erase(key) != 0; }
    std::size_t size() const { return entries_.size(); }

private:
    collect::shadow_collection<T>& owner_;
    std::map<Key, counted_ref<T>> entries_;
};

}  // namespace impl
}  // namespace rtmfplib
