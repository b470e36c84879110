#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/Value.h"

namespace coredata {

class ManagedObject;
class EntityDescription;

// One attribute: a column of the entity's table.
struct AttributeDescription {
    std::string name;
    AttributeType type = AttributeType::String;
    // Keys (or dotted key paths) read from an imported record, in order; the
    // first one present wins. Empty means the attribute's own name.
    std::vector<std::string> mappedKeys;
    // The attribute's name in an older model version, so a migration keeps its values.
    std::string renamedFrom;
    // An integer attribute that takes a text's leading integer ("12abc" is
    // 12) where the record's own checks read it so, rather than only a text
    // that is wholly a number.
    bool readsLeadingInteger = false;

    AttributeDescription& mappedTo(std::vector<std::string> keys) {
        mappedKeys = std::move(keys);
        return *this;
    }
    AttributeDescription& renamed(std::string oldName) {
        renamedFrom = std::move(oldName);
        return *this;
    }
    AttributeDescription& readingLeadingInteger() {
        readsLeadingInteger = true;
        return *this;
    }
    std::vector<std::string> importKeys() const { return mappedKeys.empty() ? std::vector{name} : mappedKeys; }
};

enum class RelationshipKind { ToOne, ToMany, OrderedToMany };

// One relationship to another entity. A to-one is a column holding the related
// row's id; a to-many is a table of (owner, target, position) rows.
struct RelationshipDescription {
    std::string name;
    std::string destinationName;
    RelationshipKind kind = RelationshipKind::ToOne;
    std::string inverseName;  // empty: no inverse
    std::vector<std::string> mappedKeys;
    std::string renamedFrom;

    // Filled when the model is finished.
    const EntityDescription* destination = nullptr;
    const RelationshipDescription* inverse = nullptr;

    bool isToMany() const { return kind != RelationshipKind::ToOne; }
    bool isOrdered() const { return kind == RelationshipKind::OrderedToMany; }
    RelationshipDescription& mappedTo(std::vector<std::string> keys) {
        mappedKeys = std::move(keys);
        return *this;
    }
    RelationshipDescription& renamed(std::string oldName) {
        renamedFrom = std::move(oldName);
        return *this;
    }
    std::vector<std::string> importKeys() const { return mappedKeys.empty() ? std::vector{name} : mappedKeys; }
};

// An entity: a table of rows with typed attributes and relationships, and the
// class whose objects stand for its rows.
class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    explicit EntityDescription(std::string name);

    const std::string& name() const { return name_; }

    AttributeDescription& addAttribute(std::string name, AttributeType type);
    RelationshipDescription& addToOne(std::string name, std::string destination, std::string inverse = {});
    RelationshipDescription& addToMany(std::string name, std::string destination, std::string inverse = {},
                                       bool ordered = false);

    // The attribute an import matches incoming records on (find or create).
    void setPrimaryAttribute(std::string name) { primaryName_ = std::move(name); }
    const AttributeDescription* primaryAttribute() const;

    // Objects of this entity are made by this factory (a typed subclass).
    void setFactory(Factory factory) { factory_ = std::move(factory); }
    template <class T>
    void setClass() {
        factory_ = [] { return std::static_pointer_cast<ManagedObject>(std::make_shared<T>()); };
    }
    std::shared_ptr<ManagedObject> makeObject() const;

    const std::vector<AttributeDescription>& attributes() const { return attributes_; }
    const std::vector<RelationshipDescription>& relationships() const { return relationships_; }
    std::vector<RelationshipDescription>& relationships() { return relationships_; }

    // Index of an attribute or relationship by name, or -1.
    int attributeIndex(const std::string& name) const;
    int relationshipIndex(const std::string& name) const;
    const AttributeDescription* attribute(const std::string& name) const;
    const RelationshipDescription* relationship(const std::string& name) const;

private:
    std::string name_;
    std::vector<AttributeDescription> attributes_;
    std::vector<RelationshipDescription> relationships_;
    std::string primaryName_;
    Factory factory_;
};

}  // namespace coredata
