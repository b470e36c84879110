#include "platform/coredata/ManagedObjectContext.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "platform/coredata/ChangeSet.h"
#include "platform/coredata/Importer.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/PredicateSql.h"
#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreSchema.h"
#include "platform/foundation/RunLoop.h"

namespace coredata {
namespace {

using Sql = SqliteConnection;

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
    return text;
}

// Orders rows as SQL does: nil first when ascending, then by row id.
bool sortsBefore(const ManagedObject& a, const ManagedObject& b, const std::vector<SortDescriptor>& sort) {
    for (const SortDescriptor& descriptor : sort) {
        Value left = a.value(descriptor.key), right = b.value(descriptor.key);
        if (left.isNil() != right.isNil()) return left.isNil() == descriptor.ascending;
        auto order = left.compare(right);
        if (order == std::partial_ordering::less) return descriptor.ascending;
        if (order == std::partial_ordering::greater) return !descriptor.ascending;
    }
    return a.objectId() < b.objectId();
}

}  // namespace

std::vector<SortDescriptor> SortDescriptor::list(const std::string& commaSeparatedKeys, bool ascending) {
    std::vector<SortDescriptor> descriptors;
    size_t start = 0;
    while (start <= commaSeparatedKeys.size()) {
        size_t comma = commaSeparatedKeys.find(',', start);
        std::string key =
            commaSeparatedKeys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        if (!key.empty()) descriptors.push_back({key, ascending});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return descriptors;
}

ManagedObjectContext::ManagedObjectContext(Queue queue, PersistentStore& store, foundation::RunLoop& loop,
                                           ManagedObjectContext* parent)
    : queue_(queue), store_(store), loop_(loop), parent_(parent) {}

ManagedObjectContext::~ManagedObjectContext() {
    *alive_ = false;
    reset();
}

void ManagedObjectContext::perform(std::function<void()> work) { loop_.post(std::move(work)); }

void ManagedObjectContext::performAndWait(const std::function<void()>& work) {
    if (loop_.isLoopThread()) {
        work();
        return;
    }
    std::promise<void> done;
    loop_.post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

SqliteConnection& ManagedObjectContext::connection() {
    if (!connection_) connection_ = store_.connect();
    return *connection_;
}

const EntityDescription& ManagedObjectContext::entityNamed(const std::string& name) const {
    const EntityDescription* entity = store_.model().entity(name);
    if (!entity) throw std::invalid_argument("unknown entity " + name);
    return *entity;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::lookup(const EntityDescription& entity, int64_t id) const {
    auto table = objects_.find(&entity);
    if (table == objects_.end()) return nullptr;
    auto it = table->second.find(id);
    return it == table->second.end() ? nullptr : it->second;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::insertNewObject(const std::string& entityName) {
    const EntityDescription& entity = entityNamed(entityName);
    auto object = entity.makeObject();
    object->entity_ = &entity;
    object->context_ = this;
    object->id_ = store_.allocateId(entity);
    object->inserted_ = true;
    object->values_.resize(entity.attributes().size());
    object->relations_.resize(entity.relationships().size());
    for (auto& relation : object->relations_) relation.loaded = true;
    objects_[&entity][object->id_] = object;
    changed_.insert(object.get());
    return object;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::adopt(const EntityDescription& entity, int64_t id,
                                                           std::vector<Value> values,
                                                           std::vector<std::optional<int64_t>> foreignKeys) {
    auto object = entity.makeObject();
    object->entity_ = &entity;
    object->context_ = this;
    object->id_ = id;
    object->values_ = std::move(values);
    object->relations_.resize(entity.relationships().size());
    for (size_t i = 0; i < foreignKeys.size(); ++i) object->relations_[i].faultId = foreignKeys[i];
    objects_[&entity][id] = object;
    return object;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::selectRows(const EntityDescription& entity,
                                                                             const std::string& where,
                                                                             const std::vector<Value>& parameters,
                                                                             const std::string& tail) {
    Sql::Statement query(connection(), "SELECT " + joined(StoreSchema::columns(entity)) + " FROM " +
                                           Sql::quote(entity.name()) + " t" + (where.empty() ? "" : " WHERE " + where) +
                                           tail);
    for (size_t i = 0; i < parameters.size(); ++i) query.bind(static_cast<int>(i + 1), parameters[i]);
    std::vector<std::shared_ptr<ManagedObject>> rows;
    const auto& attributes = entity.attributes();
    const auto& relationships = entity.relationships();
    while (query.step()) {
        int64_t id = query.integer(0);
        if (auto known = lookup(entity, id)) {
            rows.push_back(known);
            continue;
        }
        std::vector<Value> values;
        int column = 1;
        for (const auto& attribute : attributes) values.push_back(query.value(column++, attribute.type));
        std::vector<std::optional<int64_t>> foreignKeys(relationships.size());
        for (size_t i = 0; i < relationships.size(); ++i) {
            if (relationships[i].isToMany()) continue;
            if (!query.isNull(column)) foreignKeys[i] = query.integer(column);
            ++column;
        }
        rows.push_back(adopt(entity, id, std::move(values), std::move(foreignKeys)));
    }
    return rows;
}

std::shared_ptr<ManagedObject> ManagedObjectContext::existingObject(const EntityDescription& entity, int64_t id) {
    if (auto known = lookup(entity, id)) return known->deleted_ ? nullptr : known;
    auto rows = selectRows(entity, "t.Z_PK = ?", {Value(static_cast<int64_t>(id))}, "");
    return rows.empty() ? nullptr : rows.front();
}

void ManagedObjectContext::loadRelation(const ManagedObject& object, int index) {
    const RelationshipDescription& relation = object.entity().relationships()[index];
    ManagedObject::Relation& state = object.relations_[index];
    state.members.clear();
    auto addTarget = [&](int64_t id) {
        if (auto target = existingObject(*relation.destination, id)) state.members.push_back(target.get());
    };
    if (!relation.isToMany()) {
        if (state.faultId) addTarget(*state.faultId);
        return;
    }
    Sql::Statement query(connection(), "SELECT target FROM " +
                                           Sql::quote(StoreSchema::joinTable(object.entity(), relation)) +
                                           " WHERE owner = ? ORDER BY position");
    query.bind(1, Value(static_cast<int64_t>(object.objectId())));
    std::vector<int64_t> ids;
    while (query.step()) ids.push_back(query.integer(0));
    for (int64_t id : ids) addTarget(id);
}

void ManagedObjectContext::noteChanged(ManagedObject& object) { changed_.insert(&object); }

bool ManagedObjectContext::isPending(const ManagedObject& object) const {
    auto* key = const_cast<ManagedObject*>(&object);
    return changed_.count(key) || unconfirmed_.count(key);
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    if (!object || object->deleted_ || object->context_ != this) return;
    // Detach from every related row first, so no relationship keeps it.
    for (const auto& relation : object->entity().relationships()) {
        if (relation.isToMany()) {
            object->setObjects(relation.name, {});
        } else {
            object->setObject(relation.name, nullptr);
        }
    }
    object->deleted_ = true;
    if (object->inserted_) {
        // Never stored: nothing to write.
        object->inserted_ = false;
        object->updated_ = false;
        changed_.erase(object.get());
        return;
    }
    changed_.insert(object.get());
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::execute(const FetchRequest& request,
                                                                          std::optional<StoreError>* error) {
    const EntityDescription& entity = entityNamed(request.entityName);
    SqlFragment where = request.predicate ? PredicateSql::where(*request.predicate, entity) : SqlFragment{};
    std::string order = " ORDER BY ";
    for (const SortDescriptor& descriptor : request.sortDescriptors) {
        if (!entity.attribute(descriptor.key))
            throw std::invalid_argument("cannot sort " + entity.name() + " by " + descriptor.key);
        order += "t." + Sql::quote(descriptor.key) + (descriptor.ascending ? " ASC, " : " DESC, ");
    }
    order += "t.Z_PK";

    // Rows with changes this store has not seen yet are judged in memory.
    std::vector<ManagedObject*> pending;
    bool anyDeleted = false;
    if (auto table = objects_.find(&entity); table != objects_.end()) {
        for (auto& [id, object] : table->second) {
            if (object->deleted_)
                anyDeleted = true;
            else if (isPending(*object))
                pending.push_back(object.get());
        }
    }
    bool limitInSql = request.fetchLimit > 0 && pending.empty() && !anyDeleted;
    std::string tail = order + (limitInSql ? " LIMIT " + std::to_string(request.fetchLimit) : "");

    std::vector<std::shared_ptr<ManagedObject>> result;
    try {
        for (auto& row : selectRows(entity, where.text, where.parameters, tail))
            if (!row->deleted_ && !isPending(*row)) result.push_back(row);
    } catch (const SqliteError& failure) {
        if (error) *error = StoreError{failure.code(), "coredata.sqlite", failure.what()};
        return {};
    }
    if (pending.empty() && !anyDeleted) return result;
    for (ManagedObject* object : pending)
        if (!request.predicate || request.predicate->evaluate(*object)) result.push_back(object->shared_from_this());
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return sortsBefore(*a, *b, request.sortDescriptors); });
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit) result.resize(request.fetchLimit);
    return result;
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::findAll(const std::string& entityName,
                                                                          std::optional<Predicate> predicate,
                                                                          const std::string& sortedBy, bool ascending) {
    return execute(FetchRequest{entityName, std::move(predicate), SortDescriptor::list(sortedBy, ascending), 0});
}

std::shared_ptr<ManagedObject> ManagedObjectContext::findFirst(const std::string& entityName,
                                                               std::optional<Predicate> predicate,
                                                               const std::string& sortedBy, bool ascending) {
    auto rows = execute(FetchRequest{entityName, std::move(predicate), SortDescriptor::list(sortedBy, ascending), 1});
    return rows.empty() ? nullptr : rows.front();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::findFirstByAttribute(const std::string& entityName,
                                                                          const std::string& attribute,
                                                                          const Value& value) {
    return findFirst(entityName, Predicate::compare(attribute, ComparisonOperator::Equal, value));
}

size_t ManagedObjectContext::countFor(const std::string& entityName, std::optional<Predicate> predicate) {
    return findAll(entityName, std::move(predicate)).size();
}

size_t ManagedObjectContext::deleteAllMatching(const std::string& entityName, const Predicate& predicate) {
    auto rows = findAll(entityName, predicate);
    for (auto& row : rows) deleteObject(row);
    return rows.size();
}

std::shared_ptr<ManagedObject> ManagedObjectContext::importObject(const std::string& entityName,
                                                                  const nlohmann::json& record) {
    return Importer::importObject(*this, entityNamed(entityName), record);
}

std::vector<std::shared_ptr<ManagedObject>> ManagedObjectContext::importArray(const std::string& entityName,
                                                                              const nlohmann::json& records) {
    return Importer::importArray(*this, entityNamed(entityName), records);
}

bool ManagedObjectContext::hasChanges() const {
    return std::any_of(changed_.begin(), changed_.end(), [](ManagedObject* o) { return o->hasChanges(); });
}

ChangeSet ManagedObjectContext::collectChanges() {
    ChangeSet changes;
    for (ManagedObject* object : changed_) {
        RowKey key{&object->entity(), object->id_};
        if (object->deleted_) {
            changes.deletes.insert(key);
            continue;
        }
        if (!object->inserted_ && !object->updated_) continue;
        RowSnapshot row;
        row.values = object->values_;
        const auto& relationships = object->entity().relationships();
        row.toOne.resize(relationships.size());
        for (size_t i = 0; i < relationships.size(); ++i) {
            const ManagedObject::Relation& relation = object->relations_[i];
            if (!relationships[i].isToMany()) {
                if (!relation.loaded)
                    row.toOne[i] = relation.faultId;
                else if (!relation.members.empty())
                    row.toOne[i] = relation.members.front()->id_;
            } else if (relation.loaded && relation.dirty) {
                auto& targets = row.toManyLists[static_cast<int>(i)];
                for (ManagedObject* member : relation.members) targets.push_back(member->id_);
            }
        }
        changes.upserts.emplace(key, std::move(row));
    }
    return changes;
}

void ManagedObjectContext::commitChanges(uint64_t generation) {
    for (ManagedObject* object : changed_) {
        object->inserted_ = false;
        object->updated_ = false;
        for (auto& relation : object->relations_) relation.dirty = false;
        if (parent_) unconfirmed_[object] = generation;
    }
    changed_.clear();
}

std::optional<StoreError> ManagedObjectContext::writeToStore(ChangeSet&& changes) {
    auto keys = changes.keys();
    auto error = store_.write([this]() -> SqliteConnection& { return connection(); }, std::move(changes));
    if (!error) refreshRows(keys);
    return error;
}

void ManagedObjectContext::confirmPushed(uint64_t generation) {
    for (auto it = unconfirmed_.begin(); it != unconfirmed_.end();) {
        it = it->second <= generation ? unconfirmed_.erase(it) : std::next(it);
    }
}

void ManagedObjectContext::refreshRows(const std::vector<std::pair<const EntityDescription*, int64_t>>& rows) {
    for (const auto& [entity, id] : rows) {
        auto object = lookup(*entity, id);
        if (object && !object->deleted_ && !isPending(*object)) refreshObject(*object);
    }
}

void ManagedObjectContext::refreshObject(ManagedObject& object) {
    const EntityDescription& entity = object.entity();
    Sql::Statement query(connection(), "SELECT " + joined(StoreSchema::columns(entity)) + " FROM " +
                                           Sql::quote(entity.name()) + " t WHERE t.Z_PK = ?");
    query.bind(1, Value(static_cast<int64_t>(object.id_)));
    if (!query.step()) {
        object.deleted_ = true;  // removed by another context
        return;
    }
    int column = 1;
    for (size_t i = 0; i < entity.attributes().size(); ++i)
        object.values_[i] = query.value(column++, entity.attributes()[i].type);
    for (size_t i = 0; i < entity.relationships().size(); ++i) {
        ManagedObject::Relation& relation = object.relations_[i];
        relation = ManagedObject::Relation{};
        if (entity.relationships()[i].isToMany()) continue;
        if (!query.isNull(column)) relation.faultId = query.integer(column);
        ++column;
    }
}

void ManagedObjectContext::saveToPersistentStore(SaveCompletion completion) {
    auto deliver = [completion](bool saved, std::optional<StoreError> error) {
        foundation::dispatchMain([completion, saved, error] {
            if (completion) completion(saved, error);
        });
    };
    if (!hasChanges()) {
        deliver(false, std::nullopt);
        return;
    }
    auto changes = std::make_shared<ChangeSet>(collectChanges());
    uint64_t generation = ++pushGeneration_;
    commitChanges(generation);
    if (!parent_) {
        // The root context writes its own changes and tells the main context.
        auto keys = changes->keys();
        auto error = writeToStore(std::move(*changes));
        if (!error && mergeTarget_) {
            ManagedObjectContext* target = mergeTarget_;
            std::weak_ptr<bool> targetAlive = target->alive_;
            foundation::dispatchMain([target, targetAlive, keys] {
                if (!targetAlive.expired()) target->refreshRows(keys);
            });
        }
        deliver(!error, error);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    ManagedObjectContext* parent = parent_;
    parent->perform([this, alive, parent, changes, generation, completion] {
        auto error = parent->writeToStore(std::move(*changes));
        foundation::dispatchMain([this, alive, generation, error, completion] {
            if (!error && !alive.expired()) confirmPushed(generation);
            if (completion) completion(!error, error);
        });
    });
}

std::optional<StoreError> ManagedObjectContext::saveToPersistentStoreAndWait() {
    if (!hasChanges()) {
        // Saves queued earlier are still on their way to the writer; the
        // writer runs its queue in order, so an empty job waits them out.
        if (parent_) parent_->performAndWait([] {});
        return std::nullopt;
    }
    auto changes = std::make_shared<ChangeSet>(collectChanges());
    uint64_t generation = ++pushGeneration_;
    commitChanges(generation);
    if (!parent_) return writeToStore(std::move(*changes));
    std::optional<StoreError> error;
    parent_->performAndWait([&] { error = parent_->writeToStore(std::move(*changes)); });
    if (!error) confirmPushed(generation);
    return error;
}

void ManagedObjectContext::truncateJournal(std::function<void(bool)> done) {
    ManagedObjectContext* writer = parent_ ? parent_ : this;
    // The writer's queue is serial: the checkpoint follows the saves before it.
    writer->perform([writer, done = std::move(done)] {
        bool truncated = true;
        try {
            writer->connection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        } catch (const SqliteError&) {
            truncated = false;
        }
        foundation::dispatchMain([done, truncated] {
            if (done) done(truncated);
        });
    });
}

void ManagedObjectContext::reset() {
    for (auto& [entity, table] : objects_) {
        for (auto& [id, object] : table) {
            object->context_ = nullptr;
            for (auto& relation : object->relations_) relation = ManagedObject::Relation{true, false, {}, {}};
        }
    }
    objects_.clear();
    changed_.clear();
    unconfirmed_.clear();
}

}  // namespace coredata
