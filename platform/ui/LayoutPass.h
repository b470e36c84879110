#pragma once

namespace ui {

class View;

// Runs layout over a view tree: on request for one subtree, or once per turn
// of the main loop for every window tree that asked for it.
class LayoutPass {
public:
    // Lays out the tree of this root on the next turn of the main loop.
    static void schedule(View* root);
    // Updates constraints below start, children first, then lays out every
    // view below start (itself included) that needs it, parents first.
    static void run(View* start);
    // The constraint half of run.
    static void updateConstraints(View* start);
    // Calls drawRect on the views below start that asked for display.
    static void display(View* start);
    // Sets the frames of parent's subviews from their constraints.
    static void solveConstraintsOfSubviews(View* parent);

private:
    static void layout(View* start);
};

}  // namespace ui
