#include "platform/ui/ImageCache.h"

namespace ui {

ImageCache& ImageCache::shared() {
    static ImageCache cache;
    return cache;
}

}  // namespace ui
