#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/LayoutConstraint.h"

namespace ui {

class View;

// Builds constraints from the visual format language, e.g.
//   "H:|-(sliderSpace)-[_slider]-(sliderSpace)-|"   "V:|-0-[_slider]-5-|"
//   "H:[a(==60)]-8-[b(>=40@750)]"                    "V:[top][bottom(==top)]"
// '|' is the superview of the views; a bare '-' is the standard space (8
// points between views, 20 to the superview); no dash means 0. Spaces and
// sizes may be numbers, metric names, or parenthesised predicate lists with
// ==, <=, >= and @priority; sizes may also name another view. Throws
// std::invalid_argument naming the fault for a malformed format, an unknown
// view or metric, or '|' for a view without a superview.
class VisualFormat {
public:
    using Views = std::map<std::string, std::shared_ptr<View>>;
    using Metrics = std::map<std::string, double>;

    static constexpr double kStandardSpace = 8;
    static constexpr double kStandardSuperviewSpace = 20;

    static std::vector<std::shared_ptr<LayoutConstraint>> constraints(const std::string& format, const Views& views,
                                                                      const Metrics& metrics = {});
};

}  // namespace ui
