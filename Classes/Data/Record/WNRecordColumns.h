#pragma once
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {
class Label;
}

// The equal columns of a record row, inset 35 w from both edges so that they
// stand exactly under the titles of the record's column strip.
class WNRecordColumns {
public:
    WNRecordColumns(const ui::Rect& row, int count);

    ui::Rect column(int index) const;
    // The score column: the full-time score above the row's middle, the
    // first-half score below it.
    void placeScores(ui::Label& score, ui::Label& half) const;

    // A record label: centred on one line, cut at its end.
    static std::shared_ptr<ui::Label> makeLabel(double fontSize, const char* colour, const std::string& text = {});

private:
    ui::Rect row_;
    int count_;
    double inset_;
    double width_;
};
