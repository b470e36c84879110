#include "Classes/Helpers/PXSortedView/PXSorted.h"

#include <map>

#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace PXSorted {
namespace {

// Flags by cell; an entry whose cell is gone (or whose address now holds
// another view) counts as absent.
std::map<const ui::View*, std::weak_ptr<ui::View>>& bannedCells() {
    static std::map<const ui::View*, std::weak_ptr<ui::View>> cells;
    return cells;
}

template <class Recognizer>
std::shared_ptr<Recognizer> recognizerOf(const ui::View& cell) {
    for (const auto& recognizer : cell.gestureRecognizers())
        if (auto found = std::dynamic_pointer_cast<Recognizer>(recognizer)) return found;
    return nullptr;
}

}  // namespace

bool vt_banLongPress(const ui::View& cell) {
    auto found = bannedCells().find(&cell);
    return found != bannedCells().end() && found->second.lock().get() == &cell;
}

void vt_setBanLongPress(const std::shared_ptr<ui::View>& cell, bool banned) {
    auto& cells = bannedCells();
    std::erase_if(cells, [](const auto& entry) { return entry.second.expired(); });
    if (banned)
        cells[cell.get()] = cell;
    else
        cells.erase(cell.get());
    if (auto press = vts_longGesture(*cell)) press->setEnabled(!banned);
}

std::shared_ptr<ui::LongPressGestureRecognizer> vts_longGesture(const ui::View& cell) {
    return recognizerOf<ui::LongPressGestureRecognizer>(cell);
}

std::shared_ptr<ui::TapGestureRecognizer> vts_tapGesture(const ui::View& cell) {
    return recognizerOf<ui::TapGestureRecognizer>(cell);
}

bool vts_isNeedDisplayWithFrame(const ui::ScrollView& scrollView, const ui::Rect& frame) {
    const ui::Rect visible{0, scrollView.contentOffset().y, scrollView.frame().size.width,
                           scrollView.frame().size.height};
    return frame.intersects(visible);
}

}  // namespace PXSorted
