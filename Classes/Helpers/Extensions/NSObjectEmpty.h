#pragma once

namespace foundation {
class PropertyList;
}

// Emptiness of any decoded value: YES for no value and null, for a blank
// text, for empty data and for a dictionary or array without elements.
class NSObjectEmpty {
public:
    static bool empty(const foundation::PropertyList* object);
};
