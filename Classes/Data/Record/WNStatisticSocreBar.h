#pragma once
#include <cstdint>
#include <string>

#include "platform/ui/View.h"

// One half of a statistics row's two-sided bar. Only its outer end is
// rounded (the left end for the left half, sourceMargin 0; the right end
// otherwise), so the two halves meet square in the middle.
class WNStatisticSocreBar : public ui::View {
public:
    static constexpr double kOuterRadius = 1;

    explicit WNStatisticSocreBar(int32_t margin) : sourceMargin_(margin) { setClipsToBounds(true); }

    int32_t sourceMargin() const { return sourceMargin_; }
    void setSourceMargin(int32_t margin) { sourceMargin_ = margin; }
    bool roundsLeftEnd() const { return sourceMargin_ == 0; }
    std::string className() const override { return "WNStatisticSocreBar"; }

private:
    int32_t sourceMargin_;
};
