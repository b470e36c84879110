#include "Classes/Helpers/Extensions/NSObjectEmpty.h"

#include "Classes/Helpers/Extensions/NSStringBlank.h"
#include "platform/foundation/PropertyList.h"

bool NSObjectEmpty::empty(const foundation::PropertyList* object) {
    if (!object || object->isNull()) return true;
    if (const auto* text = object->stringValue()) return NSStringBlank::isBlank(*text);
    if (const auto* data = object->dataValue()) return data->empty();
    if (const auto* array = object->arrayValue()) return array->empty();
    if (const auto* dictionary = object->dictionaryValue()) return dictionary->empty();
    return false;
}
