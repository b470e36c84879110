#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;

// The elements (cells, section headers and footers) a table or collection
// view has on screen, keyed by kind and index path. An update keeps the
// wanted ones, drops the rest and asks for the missing ones, so only what
// the visible area shows exists.
class ScrollViewTiles {
public:
    struct Key {
        // Empty for cells; the supplementary kind otherwise.
        std::string kind;
        IndexPath path;
        auto operator<=>(const Key&) const = default;
    };
    struct Wanted {
        Key key;
        Rect frame;
    };
    using Make = std::function<std::shared_ptr<View>(const Key&, const Rect& frame)>;
    using Drop = std::function<void(const Key&, const std::shared_ptr<View>&)>;

    // Drops the shown elements not in wanted (first), then makes the missing
    // ones; every shown element gets its frame.
    void update(const std::vector<Wanted>& wanted, const Make& make, const Drop& drop);
    void dropAll(const Drop& drop);
    // Drops one element if it is shown.
    void drop(const Key& key, const Drop& drop);

    std::shared_ptr<View> find(const Key& key) const;
    std::optional<Key> keyOf(const View* view) const;
    const std::map<Key, std::shared_ptr<View>>& shown() const { return shown_; }

private:
    std::map<Key, std::shared_ptr<View>> shown_;
};

}  // namespace ui
