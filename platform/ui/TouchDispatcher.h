#pragma once
#include <memory>
#include <vector>

namespace ui {

class Event;
class GestureRecognizer;
class Touch;
class View;

// Hands each touch of an event to the gesture recognizers of its view and
// the view's ancestors, then to the view itself. A recognizer that
// recognizes fails the others still undecided (unless a delegate lets them
// run together) and, when it cancels touches in view, the view gets
// touchesCancelled and no more of that touch. Single-tap recognizers above a
// control leave its taps to the control.
class TouchDispatcher {
public:
    void dispatch(const Event& event);

private:
    struct Tracked {
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> view;
        std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };

    Tracked* find(const Touch* touch);
    void start(const std::shared_ptr<Touch>& touch);
    void deliverToRecognizers(Tracked& tracked);
    void resolveRecognized(const Event& event);
    void deliverToView(Tracked& tracked, const Event& event);
    void finishIfDone();
    static bool receives(GestureRecognizer& recognizer, const Touch& touch, View* hitView);

    std::vector<Tracked> tracked_;
    // Every recognizer that took part in the current sequence.
    std::vector<std::weak_ptr<GestureRecognizer>> sequence_;
};

}  // namespace ui
