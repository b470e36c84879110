#pragma once
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {
class LongPressGestureRecognizer;
class ScrollView;
class TapGestureRecognizer;
class View;
}  // namespace ui

// Per-cell state of the reorder grid: whether a cell may be dragged, and
// the two recognizers the grid gave it.
namespace PXSorted {

bool vt_banLongPress(const ui::View& cell);
void vt_setBanLongPress(const std::shared_ptr<ui::View>& cell, bool banned);
std::shared_ptr<ui::LongPressGestureRecognizer> vts_longGesture(const ui::View& cell);
std::shared_ptr<ui::TapGestureRecognizer> vts_tapGesture(const ui::View& cell);

// Whether the frame meets the scroll view's visible rectangle (vertically scrolled).
bool vts_isNeedDisplayWithFrame(const ui::ScrollView& scrollView, const ui::Rect& frame);

}  // namespace PXSorted
