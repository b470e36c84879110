#pragma once

// How the category bar follows the pages while they scroll.
enum PXSwitchStyle : unsigned {
    // Title colours blend and the slider moves with the scroll.
    PXSwitchStyleDefault = 0,
    // The selected title and the slider change, animated, when the page index changes.
    PXSwitchStyleJump = 1,
};

// How the category bar computes its item frames.
enum PXLayoutStyle : unsigned {
    // Each item is its title's text width plus the item border.
    PXLayoutStyleDefault = 0,
    // The items divide the bar's width equally.
    PXLayoutStyleAutoDivide = 1,
    // Every item is itemWidth wide.
    PXLayoutStyleCustom = 2,
};

// What caused the last page change.
enum PXSwitchEvent : unsigned {
    PXSwitchEventLoad = 0,
    // A scroll of the pages or a programmatic switch.
    PXSwitchEventScroll = 1,
    // A tap on a title.
    PXSwitchEventClick = 2,
};
