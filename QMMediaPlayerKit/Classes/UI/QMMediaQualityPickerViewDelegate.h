#pragma once

class QMMediaQualityPickerView;

// Asked to switch to the quality of a row.
class QMMediaQualityPickerViewDelegate {
public:
    virtual ~QMMediaQualityPickerViewDelegate() = default;
    // True when the page switched to that quality.
    virtual bool qualityPickerViewDidSelectAtIndex(QMMediaQualityPickerView& picker, int index) = 0;
};
