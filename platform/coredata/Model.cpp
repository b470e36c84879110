#include "platform/coredata/Model.h"

#include <cctype>
#include <set>
#include <stdexcept>

namespace coredata {

Model::Model(int version) : version_(version) {}

EntityDescription& Model::addEntity(std::string name) {
    entities_.push_back(std::make_unique<EntityDescription>(std::move(name)));
    finished_ = false;
    return *entities_.back();
}

const EntityDescription* Model::entity(const std::string& name) const {
    for (const auto& entity : entities_)
        if (entity->name() == name) return entity.get();
    return nullptr;
}

EntityDescription* Model::entity(const std::string& name) {
    for (auto& entity : entities_)
        if (entity->name() == name) return entity.get();
    return nullptr;
}

bool Model::isValidName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return name.rfind("Z_", 0) != 0;  // Z_ is kept for the store's own columns
}

namespace {

void checkName(const std::string& name, const std::string& where) {
    if (!Model::isValidName(name)) throw std::invalid_argument("invalid name '" + name + "' in " + where);
}

}  // namespace

void Model::finish() {
    std::set<std::string> entityNames;
    for (auto& entity : entities_) {
        checkName(entity->name(), "model");
        if (!entityNames.insert(entity->name()).second)
            throw std::invalid_argument("entity declared twice: " + entity->name());
        std::set<std::string> names;
        for (const auto& attribute : entity->attributes()) {
            checkName(attribute.name, entity->name());
            if (!attribute.renamedFrom.empty()) checkName(attribute.renamedFrom, entity->name());
            if (!names.insert(attribute.name).second)
                throw std::invalid_argument("property declared twice: " + entity->name() + "." + attribute.name);
        }
        for (auto& relationship : entity->relationships()) {
            checkName(relationship.name, entity->name());
            if (!relationship.renamedFrom.empty()) checkName(relationship.renamedFrom, entity->name());
            if (!names.insert(relationship.name).second)
                throw std::invalid_argument("property declared twice: " + entity->name() + "." + relationship.name);
            relationship.destination = this->entity(relationship.destinationName);
            if (!relationship.destination)
                throw std::invalid_argument("unknown destination " + relationship.destinationName);
        }
    }
    for (auto& entity : entities_) {
        for (auto& relationship : entity->relationships()) {
            relationship.inverse = nullptr;
            if (relationship.inverseName.empty()) continue;
            relationship.inverse = relationship.destination->relationship(relationship.inverseName);
            if (!relationship.inverse)
                throw std::invalid_argument("unknown inverse " + relationship.destinationName + "." +
                                            relationship.inverseName);
        }
    }
    finished_ = true;
}

}  // namespace coredata
