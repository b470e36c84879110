#include "platform/coredata/Importer.h"

#include <cstdio>
#include <ctime>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/json/JsonModel.h"

namespace coredata {
namespace {

using json = jsonmodel::Json;

// "2015-06-01T20:30:00Z", "2015-06-01 20:30:00" or with "+08:00": seconds since 1970.
std::optional<double> parseIsoDate(const std::string& text) {
    int year, month, day, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &year, &month, &day, &separator, &hour, &minute,
                    &second, &consumed) < 3)
        return std::nullopt;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    double seconds = static_cast<double>(timegm(&parts));
    if (consumed > 0 && static_cast<size_t>(consumed) < text.size()) {
        int offsetHours = 0, offsetMinutes = 0;
        char sign = text[consumed];
        if ((sign == '+' || sign == '-') &&
            std::sscanf(text.c_str() + consumed + 1, "%2d:%2d", &offsetHours, &offsetMinutes) >= 1) {
            double offset = offsetHours * 3600.0 + offsetMinutes * 60.0;
            seconds += sign == '+' ? -offset : offset;
        }
    }
    return seconds;
}

// A related record given as an object is imported; a bare value is the
// primary key of an existing row.
std::shared_ptr<ManagedObject> relatedObject(ManagedObjectContext& context, const EntityDescription& destination,
                                             const json& item) {
    if (item.is_object()) return Importer::importObject(context, destination, item);
    const AttributeDescription* primary = destination.primaryAttribute();
    if (!primary || item.is_null() || item.is_structured()) return nullptr;
    auto key = Importer::toValue(item, primary->type);
    if (!key || key->isNil()) return nullptr;
    return context.findFirstByAttribute(destination.name(), primary->name, *key);
}

void importRelationship(ManagedObject& object, const RelationshipDescription& relation, const json& value) {
    ManagedObjectContext& context = *object.managedObjectContext();
    if (value.is_null()) return;
    if (!relation.isToMany()) {
        if (auto related = relatedObject(context, *relation.destination, value))
            object.setObject(relation.name, related);
        return;
    }
    auto addOne = [&](const json& item) {
        if (auto related = relatedObject(context, *relation.destination, item))
            object.addObject(relation.name, related);
    };
    if (value.is_array()) {
        for (const json& item : value) addOne(item);
    } else {
        addOne(value);
    }
}

}  // namespace

const json* Importer::lookup(const json& record, const std::vector<std::string>& keys) {
    for (const std::string& key : keys)
        if (const json* value = jsonmodel::valueAtKeyPath(record, key)) return value;
    return nullptr;
}

std::optional<Value> Importer::toValue(const json& value, AttributeType type) {
    if (value.is_null()) return Value();
    auto stored = [](auto converted) -> std::optional<Value> {
        if (!converted) return std::nullopt;
        return Value(*converted);
    };
    switch (type) {
        case AttributeType::Transformable: return Value(Transformable{value.dump()});
        case AttributeType::String: return stored(jsonmodel::textOf(value));
        case AttributeType::Integer: return stored(jsonmodel::integerOf<int64_t>(value));
        case AttributeType::Double: return stored(jsonmodel::realOf(value));
        case AttributeType::Boolean: return stored(jsonmodel::boolOf(value));
        case AttributeType::Date:
            if (value.is_string()) {
                if (auto seconds = parseIsoDate(value.get<std::string>())) return Value(Date{*seconds});
            }
            if (auto seconds = jsonmodel::realOf(value)) return Value(Date{*seconds});
            return std::nullopt;
        case AttributeType::Data:
            if (auto text = jsonmodel::textOf(value)) return Value(Bytes(text->begin(), text->end()));
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<Value> Importer::attributeValue(const json& value, const AttributeDescription& attribute) {
    if (attribute.readsLeadingInteger && value.is_string()) {
        if (auto whole = jsonmodel::integerValueOf<int64_t>(value)) return Value(*whole);
        return std::nullopt;
    }
    return toValue(value, attribute.type);
}

std::optional<Value> Importer::importedValue(const json& record, const AttributeDescription& attribute) {
    bool null = false;
    for (const std::string& key : attribute.importKeys()) {
        const json* found = jsonmodel::valueAtKeyPath(record, key);
        if (!found) continue;
        // A null lets a later key speak; given alone it clears the attribute.
        if (found->is_null()) {
            null = true;
            continue;
        }
        if (auto value = attributeValue(*found, attribute)) return value;
    }
    if (null) return Value();
    return std::nullopt;
}

void Importer::applyValues(ManagedObject& object, const json& record) {
    const EntityDescription& entity = object.entity();
    for (const auto& attribute : entity.attributes()) {
        if (auto value = importedValue(record, attribute)) object.setValue(attribute.name, *value);
    }
    for (const auto& relation : entity.relationships()) {
        if (const json* value = lookup(record, relation.importKeys())) importRelationship(object, relation, *value);
    }
}

std::shared_ptr<ManagedObject> Importer::importObject(ManagedObjectContext& context, const EntityDescription& entity,
                                                      const json& record) {
    if (!record.is_object()) return nullptr;
    std::shared_ptr<ManagedObject> object;
    if (const AttributeDescription* primary = entity.primaryAttribute()) {
        auto key = importedValue(record, *primary);
        if (key && !key->isNil()) object = context.findFirstByAttribute(entity.name(), primary->name, *key);
    }
    bool created = !object;
    if (created) object = context.insertNewObject(entity.name());
    if (!object->importValuesForKeys(record)) {
        if (created) context.deleteObject(object);
        return nullptr;
    }
    return object;
}

std::vector<std::shared_ptr<ManagedObject>> Importer::importArray(ManagedObjectContext& context,
                                                                  const EntityDescription& entity,
                                                                  const json& records) {
    std::vector<std::shared_ptr<ManagedObject>> rows;
    if (records.is_object()) {
        if (auto row = importObject(context, entity, records)) rows.push_back(row);
        return rows;
    }
    if (!records.is_array()) return rows;
    for (const json& record : records)
        if (auto row = importObject(context, entity, record)) rows.push_back(row);
    return rows;
}

// ManagedObject's import and JSON members live here with the JSON code.

bool ManagedObject::importValuesForKeys(const json& record) {
    if (!record.is_object() || !shouldImport(record)) return false;
    willImport(record);
    Importer::applyValues(*this, record);
    didImport(record);
    return true;
}

bool ManagedObject::shouldImport(const json&) { return true; }
void ManagedObject::willImport(const json&) {}
void ManagedObject::didImport(const json&) {}

json ManagedObject::jsonValue(const std::string& key) const {
    Value stored = value(key);
    if (auto transformable = stored.get<Transformable>()) {
        json parsed = json::parse(transformable->json, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_discarded()) return parsed;
    }
    return nullptr;
}

void ManagedObject::setJsonValue(const std::string& key, const json& value) {
    setValue(key, value.is_null() ? Value() : Value(Transformable{value.dump()}));
}

}  // namespace coredata
