#pragma once

namespace ui {
class View;
}

// Measures the news views share: the screen, the content pane beside the
// news list, and the detail text size the user chose.
class WNNewsMeasures {
public:
    static double screenWidth();
    static double screenHeight();
    // The screen less the tab bar and the news list (W x 575 / 1024).
    static double paneWidth();
    // The body and description font size: 14 beside the list, 17 full
    // screen; 17 and 20 when the user chose the large text.
    static double detailFontSize(bool fullScreen);
    // Adds the "相关新闻" heading to the view: the accent bar with its left
    // edge at left and its top at barTop, and the title beside it.
    static void addRelatedHeading(ui::View& view, double left, double barTop);
};
