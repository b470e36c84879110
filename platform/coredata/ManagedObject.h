#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/EntityDescription.h"
#include "platform/coredata/Value.h"

namespace coredata {

class ManagedObjectContext;

// One row of an entity, owned by the context that made or fetched it. A
// context holds at most one object per row. Attributes are read and written
// by name; typed subclasses add named accessors on top. Relationships load
// from the store the first time they are read.
class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    ManagedObject();
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *entity_; }
    ManagedObjectContext* managedObjectContext() const { return context_; }
    // The row's id in its table; fixed when the object is created.
    int64_t objectId() const { return id_; }

    bool isInserted() const { return inserted_; }
    bool isUpdated() const { return updated_; }
    bool isDeleted() const { return deleted_; }
    bool hasChanges() const { return inserted_ || updated_ || deleted_; }

    // Attributes by name; an unknown name throws std::invalid_argument.
    Value value(const std::string& key) const;
    // Stores the value converted to the attribute's type.
    void setValue(const std::string& key, const Value& value);
    bool isNil(const std::string& key) const { return value(key).isNil(); }
    std::string stringValue(const std::string& key) const { return value(key).toString(); }
    int64_t integerValue(const std::string& key) const { return value(key).toInteger(); }
    double doubleValue(const std::string& key) const { return value(key).toDouble(); }
    bool boolValue(const std::string& key) const { return value(key).toBool(); }
    // Transformable attributes as JSON (null when nil).
    nlohmann::json jsonValue(const std::string& key) const;
    void setJsonValue(const std::string& key, const nlohmann::json& json);

    // To-one relationships.
    std::shared_ptr<ManagedObject> object(const std::string& relationship) const;
    template <class T>
    std::shared_ptr<T> objectAs(const std::string& relationship) const {
        return std::dynamic_pointer_cast<T>(object(relationship));
    }
    void setObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target);

    // To-many relationships (in order for ordered ones). Changes keep the
    // inverse relationship of the other rows in step.
    std::vector<std::shared_ptr<ManagedObject>> objects(const std::string& relationship) const;
    template <class T>
    std::vector<std::shared_ptr<T>> objectsAs(const std::string& relationship) const {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& object : objects(relationship))
            if (auto cast = std::dynamic_pointer_cast<T>(object)) typed.push_back(cast);
        return typed;
    }
    size_t countOf(const std::string& relationship) const;
    bool contains(const std::string& relationship, const ManagedObject& target) const;
    // Replaces the members; an empty list (nil) empties the relationship.
    void setObjects(const std::string& relationship, const std::vector<std::shared_ptr<ManagedObject>>& targets);
    // Adds at the end; a member already there keeps its place.
    void addObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target);
    void insertObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target, size_t index);
    void removeObject(const std::string& relationship, const std::shared_ptr<ManagedObject>& target);

    // Import of one record (a JSON object) into this row: asks shouldImport,
    // calls willImport, sets the attributes and relationships whose keys the
    // record holds, then calls didImport. Returns false when the record was
    // refused. Subclasses may override it to adjust the record first.
    virtual bool importValuesForKeys(const nlohmann::json& record);
    virtual bool shouldImport(const nlohmann::json& record);
    virtual void willImport(const nlohmann::json& record);
    virtual void didImport(const nlohmann::json& record);

private:
    friend class ManagedObjectContext;
    friend class ObjectGraph;

    struct Relation {
        bool loaded = false;
        bool dirty = false;                   // members changed since the last save
        std::optional<int64_t> faultId;       // to-one target id read from the row
        std::vector<ManagedObject*> members;  // owned by the context
    };

    int attributeIndexOrThrow(const std::string& key) const;
    int relationshipIndexOrThrow(const std::string& key, bool toMany) const;
    Relation& loadedRelation(int index) const;
    void markUpdated();

    const EntityDescription* entity_ = nullptr;
    ManagedObjectContext* context_ = nullptr;
    int64_t id_ = 0;
    bool inserted_ = false;
    bool updated_ = false;
    bool deleted_ = false;
    std::vector<Value> values_;
    mutable std::vector<Relation> relations_;
};

}  // namespace coredata
