#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {
class View;
}

// The constraints a bar's layout pass installed, kept so that the next pass
// can take exactly these away before it builds its own.
class QMMediaPlayerLayoutPass {
public:
    using Block = std::function<void(ui::ConstraintMaker&)>;

    // Makes the block's constraints on the view, installs and records them.
    void install(const std::shared_ptr<ui::View>& view, const Block& block);
    // Takes every recorded constraint off its view and forgets it.
    void removeAll();
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraints() const { return constraints_; }

    using Views = std::initializer_list<std::shared_ptr<ui::View>>;

    // Adds each view to the parent unless it is already a subview there.
    static void attach(ui::View& parent, Views views);
    // Takes each view out of the parent when it is a subview there.
    static void detach(ui::View& parent, Views views);

private:
    std::vector<std::shared_ptr<ui::LayoutConstraint>> constraints_;
};
