#pragma once
#include <string>
#include <vector>

class Match;

// The layouts of the match page, shared with the match tab page.
enum WNMatchLayoutStyle : unsigned {
    WNMatchLayoutStyleNormal = 0,   // video area on top, tab pages below
    WNMatchLayoutStyleUnStart = 1,  // support panel in place of the video
    WNMatchLayoutStyleEnded = 2,    // the video area shows the end picture
    WNMatchLayoutStyleFullScreen = 3,
    WNMatchLayoutStyleKeyboard = 4,     // the chat keyboard is up
    WNMatchLayoutStyleTranslation = 5,  // the match page covers the hall list
};

// What the match page shows for a match: its layout and its tab titles.
class WNMatchDetailLayout {
public:
    // A null match reads as one that has not started.
    static WNMatchLayoutStyle layoutStyleForMatch(const Match* match);
    static std::vector<std::string> menuTitlesForMatch(const Match* match);
    // Live text replaces the details tab for the one competition that has it
    // (compared exactly: "nba" is another competition).
    static bool isValidLiveText(const Match& match);
};
