#include "platform/coredata/EntityDescription.h"

#include "platform/coredata/ManagedObject.h"

namespace coredata {

EntityDescription::EntityDescription(std::string name) : name_(std::move(name)) {}

AttributeDescription& EntityDescription::addAttribute(std::string name, AttributeType type) {
    attributes_.push_back(AttributeDescription{std::move(name), type, {}, {}});
    return attributes_.back();
}

RelationshipDescription& EntityDescription::addToOne(std::string name, std::string destination, std::string inverse) {
    RelationshipDescription relationship;
    relationship.name = std::move(name);
    relationship.destinationName = std::move(destination);
    relationship.kind = RelationshipKind::ToOne;
    relationship.inverseName = std::move(inverse);
    relationships_.push_back(std::move(relationship));
    return relationships_.back();
}

RelationshipDescription& EntityDescription::addToMany(std::string name, std::string destination, std::string inverse,
                                                      bool ordered) {
    RelationshipDescription& relationship = addToOne(std::move(name), std::move(destination), std::move(inverse));
    relationship.kind = ordered ? RelationshipKind::OrderedToMany : RelationshipKind::ToMany;
    return relationship;
}

const AttributeDescription* EntityDescription::primaryAttribute() const {
    return primaryName_.empty() ? nullptr : attribute(primaryName_);
}

std::shared_ptr<ManagedObject> EntityDescription::makeObject() const {
    if (factory_) return factory_();
    return std::make_shared<ManagedObject>();
}

int EntityDescription::attributeIndex(const std::string& name) const {
    for (size_t i = 0; i < attributes_.size(); ++i)
        if (attributes_[i].name == name) return static_cast<int>(i);
    return -1;
}

int EntityDescription::relationshipIndex(const std::string& name) const {
    for (size_t i = 0; i < relationships_.size(); ++i)
        if (relationships_[i].name == name) return static_cast<int>(i);
    return -1;
}

const AttributeDescription* EntityDescription::attribute(const std::string& name) const {
    int index = attributeIndex(name);
    return index < 0 ? nullptr : &attributes_[index];
}

const RelationshipDescription* EntityDescription::relationship(const std::string& name) const {
    int index = relationshipIndex(name);
    return index < 0 ? nullptr : &relationships_[index];
}

}  // namespace coredata
