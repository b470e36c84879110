#pragma once
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

// Where a collection view element goes: an item (empty kind) or a
// supplementary view of a kind, in content coordinates.
struct CollectionViewLayoutAttributes {
    std::string representedElementKind;
    IndexPath indexPath;
    Rect frame;
};

}  // namespace ui
