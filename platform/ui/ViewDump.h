#pragma once
#include <string>

namespace ui {

class View;

// Writes a view tree as indented text, one view a line:
//   Label (20,10,200,21) text="直播" font=System/13 color=#ffffff
// with the class, the frame in the superview's coordinates and what the
// class shows (text, image, state); a page's root view also names its
// controller (controller=WNLiveViewController). Hidden subtrees are written as one line
// marked "hidden" unless includeHidden is set.
class ViewDump {
public:
    struct Options {
        bool includeHidden = false;
        // Lays the tree out and draws it first, as a screen would.
        bool layoutFirst = true;
    };

    static std::string dump(View& root, const Options& options);
    static std::string dump(View& root) { return dump(root, Options{}); }

private:
    static void write(const View& view, int depth, const Options& options, std::string& out);
};

}  // namespace ui
