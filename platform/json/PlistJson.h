#pragma once
#include "platform/foundation/PropertyList.h"
#include "platform/json/JsonModel.h"

namespace jsonmodel {

// JSON values as property-list values and back. JSON null becomes the null
// value, which property-list files refuse; data becomes base64 text and
// dates seconds since 1970 on the way to JSON.
foundation::PropertyList toPropertyList(const Json& value);
Json toJson(const foundation::PropertyList& value);

}  // namespace jsonmodel
