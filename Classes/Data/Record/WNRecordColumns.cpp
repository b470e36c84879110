#include "Classes/Data/Record/WNRecordColumns.h"

#include <algorithm>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

WNRecordColumns::WNRecordColumns(const ui::Rect& row, int count)
    : row_(row), count_(std::max(1, count)), inset_(ui::wScale(35)) {
    width_ = std::max(0.0, row.width() - 2 * inset_) / count_;
}

ui::Rect WNRecordColumns::column(int index) const { return {inset_ + width_ * index, 0, width_, row_.height()}; }

void WNRecordColumns::placeScores(ui::Label& score, ui::Label& half) const {
    double middle = row_.height() / 2, height = ui::hScale(15);
    ui::Rect scores = column(2);  // the third column in every record table
    score.setFrame({scores.origin.x, middle - height, scores.width(), height});
    half.setFrame({scores.origin.x, middle, scores.width(), height});
}

std::shared_ptr<ui::Label> WNRecordColumns::makeLabel(double fontSize, const char* colour, const std::string& text) {
    auto label = ui::make<ui::Label>();
    label->setFont(ui::Font::systemFont(fontSize));
    label->setTextColor(WNUtitiesMethod::colorWithHexColorString(colour));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setNumberOfLines(1);
    label->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    label->setText(text);
    return label;
}
