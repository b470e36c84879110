#include "platform/coredata/ManagedObject.h"

#include <algorithm>
#include <stdexcept>

#include "platform/coredata/ManagedObjectContext.h"

namespace coredata {

// Keeps both ends of a relationship in step. The "primitive" operations
// change one end only; link/unlink fix up the inverse end.
class ObjectGraph {
public:
    using Relation = ManagedObject::Relation;

    static ManagedObject* toOneTarget(const ManagedObject& object, int index) {
        Relation& relation = object.loadedRelation(index);
        return relation.members.empty() ? nullptr : relation.members.front();
    }

    static void setToOne(ManagedObject& object, int index, ManagedObject* target) {
        Relation& relation = object.loadedRelation(index);
        relation.members.clear();
        if (target) relation.members.push_back(target);
        relation.dirty = true;
        object.markUpdated();
    }

    static bool add(ManagedObject& object, int index, ManagedObject* target, std::optional<size_t> at = {}) {
        Relation& relation = object.loadedRelation(index);
        if (std::find(relation.members.begin(), relation.members.end(), target) != relation.members.end()) return false;
        size_t position = std::min(at.value_or(relation.members.size()), relation.members.size());
        relation.members.insert(relation.members.begin() + static_cast<long>(position), target);
        relation.dirty = true;
        object.markUpdated();
        return true;
    }

    static bool remove(ManagedObject& object, int index, ManagedObject* target) {
        Relation& relation = object.loadedRelation(index);
        auto it = std::find(relation.members.begin(), relation.members.end(), target);
        if (it == relation.members.end()) return false;
        relation.members.erase(it);
        relation.dirty = true;
        object.markUpdated();
        return true;
    }

    // Drops `from` from the relationship `relation` of `owner`, whatever its kind.
    static void detach(ManagedObject& owner, const RelationshipDescription& relation, ManagedObject* from) {
        int index = owner.entity().relationshipIndex(relation.name);
        if (relation.isToMany()) {
            remove(owner, index, from);
        } else if (toOneTarget(owner, index) == from) {
            setToOne(owner, index, nullptr);
        }
    }

    static void link(ManagedObject& self, const RelationshipDescription& relation, ManagedObject& target) {
        const RelationshipDescription* inverse = relation.inverse;
        if (!inverse) return;
        int inverseIndex = target.entity().relationshipIndex(inverse->name);
        if (inverse->isToMany()) {
            add(target, inverseIndex, &self);
            return;
        }
        ManagedObject* previous = toOneTarget(target, inverseIndex);
        if (previous == &self) return;
        if (previous) detach(*previous, relation, &target);
        setToOne(target, inverseIndex, &self);
    }

    static void unlink(ManagedObject& self, const RelationshipDescription& relation, ManagedObject& target) {
        if (relation.inverse) detach(target, *relation.inverse, &self);
    }
};

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

int ManagedObject::attributeIndexOrThrow(const std::string& key) const {
    int index = entity_->attributeIndex(key);
    if (index < 0) throw std::invalid_argument(entity_->name() + " has no attribute " + key);
    return index;
}

int ManagedObject::relationshipIndexOrThrow(const std::string& key, bool toMany) const {
    int index = entity_->relationshipIndex(key);
    if (index < 0) throw std::invalid_argument(entity_->name() + " has no relationship " + key);
    if (entity_->relationships()[index].isToMany() != toMany)
        throw std::invalid_argument(entity_->name() + "." + key + (toMany ? " is to-one" : " is to-many"));
    return index;
}

ManagedObject::Relation& ManagedObject::loadedRelation(int index) const {
    Relation& relation = relations_[index];
    if (!relation.loaded) {
        if (!inserted_ && context_) context_->loadRelation(*this, index);
        relation.loaded = true;
        relation.faultId.reset();
    }
    return relation;
}

void ManagedObject::markUpdated() {
    if (!inserted_) updated_ = true;
    if (context_) context_->noteChanged(*this);
}

Value ManagedObject::value(const std::string& key) const { return values_[attributeIndexOrThrow(key)]; }

void ManagedObject::setValue(const std::string& key, const Value& value) {
    int index = attributeIndexOrThrow(key);
    Value stored = value.coerced(entity_->attributes()[index].type);
    Value& current = values_[index];
    if (current.isNil() == stored.isNil() && current.storage() == stored.storage()) return;
    current = std::move(stored);
    markUpdated();
}

std::shared_ptr<ManagedObject> ManagedObject::object(const std::string& relationship) const {
    ManagedObject* target = ObjectGraph::toOneTarget(*this, relationshipIndexOrThrow(relationship, false));
    return target ? target->shared_from_this() : nullptr;
}

namespace {

void checkSameContext(const ManagedObject& owner, const std::shared_ptr<ManagedObject>& target) {
    if (target && target->managedObjectContext() != owner.managedObjectContext())
        throw std::invalid_argument("related objects must belong to the same context");
}

}  // namespace

void ManagedObject::setObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target) {
    int index = relationshipIndexOrThrow(relationship, false);
    checkSameContext(*this, target);
    ManagedObject* old = ObjectGraph::toOneTarget(*this, index);
    if (old == target.get()) return;
    const RelationshipDescription& description = entity_->relationships()[index];
    ObjectGraph::setToOne(*this, index, target.get());
    if (old) ObjectGraph::unlink(*this, description, *old);
    if (target) ObjectGraph::link(*this, description, *target);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObject::objects(const std::string& relationship) const {
    const Relation& relation = loadedRelation(relationshipIndexOrThrow(relationship, true));
    std::vector<std::shared_ptr<ManagedObject>> members;
    members.reserve(relation.members.size());
    for (ManagedObject* member : relation.members) members.push_back(member->shared_from_this());
    return members;
}

size_t ManagedObject::countOf(const std::string& relationship) const {
    return loadedRelation(relationshipIndexOrThrow(relationship, true)).members.size();
}

bool ManagedObject::contains(const std::string& relationship, const ManagedObject& target) const {
    const auto& members = loadedRelation(relationshipIndexOrThrow(relationship, true)).members;
    return std::find(members.begin(), members.end(), &target) != members.end();
}

void ManagedObject::addObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target) {
    insertObject(relationship, target, SIZE_MAX);
}

void ManagedObject::insertObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target,
                                 size_t index) {
    int relationIndex = relationshipIndexOrThrow(relationship, true);
    if (!target) return;
    checkSameContext(*this, target);
    if (ObjectGraph::add(*this, relationIndex, target.get(), index))
        ObjectGraph::link(*this, entity_->relationships()[relationIndex], *target);
}

void ManagedObject::removeObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target) {
    int relationIndex = relationshipIndexOrThrow(relationship, true);
    if (!target) return;
    if (ObjectGraph::remove(*this, relationIndex, target.get()))
        ObjectGraph::unlink(*this, entity_->relationships()[relationIndex], *target);
}

void ManagedObject::setObjects(const std::string& relationship,
                               const std::vector<std::shared_ptr<ManagedObject>>& targets) {
    int relationIndex = relationshipIndexOrThrow(relationship, true);
    for (const auto& target : targets) checkSameContext(*this, target);
    for (auto& current : objects(relationship)) {
        bool kept = std::any_of(targets.begin(), targets.end(), [&](auto& t) { return t == current; });
        if (!kept) removeObject(relationship, current);
    }
    for (const auto& target : targets) addObject(relationship, target);
    // Members now match the list as a set; take the list's order.
    Relation& relation = loadedRelation(relationIndex);
    std::vector<ManagedObject*> ordered;
    for (const auto& target : targets)
        if (target && std::find(ordered.begin(), ordered.end(), target.get()) == ordered.end())
            ordered.push_back(target.get());
    if (ordered != relation.members) {
        relation.members = std::move(ordered);
        relation.dirty = true;
        markUpdated();
    }
}

}  // namespace coredata
