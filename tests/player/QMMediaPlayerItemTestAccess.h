#pragma once
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"

// The tests' way into an item's resource, by reference, so a test can plant
// the name or the start time the scheduling metadata would have given.
struct QMMediaPlayerItemTestAccess {
    explicit QMMediaPlayerItemTestAccess(QMMediaPlayerItem& item) : resource(item.resource_) {}

    QMMediaPlayerItem::Resource& resource;
};

inline QMMediaPlayerItemTestAccess Edit(QMMediaPlayerItem& item) { return QMMediaPlayerItemTestAccess(item); }
