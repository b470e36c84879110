#include "platform/ui/TouchDispatcher.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/Event.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

bool isActive(GestureState s) {
    return s == GestureState::Began || s == GestureState::Changed || s == GestureState::Ended;
}

bool canRunTogether(GestureRecognizer& a, GestureRecognizer& b) {
    return (a.delegate() && a.delegate()->gestureRecognizerShouldRecognizeSimultaneously(a, b)) ||
           (b.delegate() && b.delegate()->gestureRecognizerShouldRecognizeSimultaneously(b, a));
}

}  // namespace

void TouchDispatcher::dispatch(const Event& event) {
    for (auto& touch : event.allTouches()) {
        if (touch->phase() == TouchPhase::Began && !find(touch.get())) start(touch);
    }
    for (auto& touch : event.allTouches()) {
        if (touch->phase() == TouchPhase::Stationary) continue;
        if (Tracked* tracked = find(touch.get())) deliverToRecognizers(*tracked);
    }
    resolveRecognized(event);
    for (auto& touch : event.allTouches()) {
        if (touch->phase() == TouchPhase::Stationary) continue;
        if (Tracked* tracked = find(touch.get())) deliverToView(*tracked, event);
    }
    std::erase_if(tracked_, [](auto& t) {
        return t.touch->phase() == TouchPhase::Ended || t.touch->phase() == TouchPhase::Cancelled;
    });
    finishIfDone();
}

TouchDispatcher::Tracked* TouchDispatcher::find(const Touch* touch) {
    auto it = std::find_if(tracked_.begin(), tracked_.end(), [touch](auto& t) { return t.touch.get() == touch; });
    return it == tracked_.end() ? nullptr : &*it;
}

void TouchDispatcher::start(const std::shared_ptr<Touch>& touch) {
    Tracked tracked{touch, {}, {}, false};
    View* hit = touch->view();
    if (hit) tracked.view = hit->weak_from_this();
    for (View* v = hit; v; v = v->superview()) {
        for (auto& recognizer : v->gestureRecognizers()) {
            if (!receives(*recognizer, *touch, hit)) continue;
            tracked.recognizers.push_back(recognizer);
            bool known =
                std::any_of(sequence_.begin(), sequence_.end(), [&](auto& w) { return w.lock() == recognizer; });
            if (!known) sequence_.push_back(recognizer);
        }
    }
    tracked_.push_back(std::move(tracked));
}

bool TouchDispatcher::receives(GestureRecognizer& recognizer, const Touch& touch, View* hitView) {
    if (!recognizer.isEnabled()) return false;
    auto* tap = dynamic_cast<TapGestureRecognizer*>(&recognizer);
    bool singleTap = tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
    if (singleTap && recognizer.view() != hitView && dynamic_cast<Control*>(hitView)) return false;
    return !recognizer.delegate() || recognizer.delegate()->gestureRecognizerShouldReceiveTouch(recognizer, touch);
}

void TouchDispatcher::deliverToRecognizers(Tracked& tracked) {
    TouchList touches{tracked.touch};
    for (auto& weak : tracked.recognizers) {
        auto recognizer = weak.lock();
        if (!recognizer || !recognizer->view()) continue;
        switch (tracked.touch->phase()) {
            case TouchPhase::Began: recognizer->beginTouches(touches); break;
            case TouchPhase::Moved: recognizer->moveTouches(touches); break;
            case TouchPhase::Ended: recognizer->endTouches(touches); break;
            case TouchPhase::Cancelled: recognizer->cancelTouches(touches); break;
            case TouchPhase::Stationary: break;
        }
    }
}

void TouchDispatcher::resolveRecognized(const Event& event) {
    std::vector<std::shared_ptr<GestureRecognizer>> all;
    for (auto& weak : sequence_) {
        if (auto r = weak.lock()) all.push_back(r);
    }
    for (auto& winner : all) {
        if (!winner->hasRecognized() || !isActive(winner->state())) continue;
        for (auto& other : all) {
            if (other != winner && !canRunTogether(*winner, *other)) other->failIfPossible();
        }
        if (!winner->cancelsTouchesInView()) continue;
        for (auto& tracked : tracked_) {
            bool involved = std::any_of(tracked.recognizers.begin(), tracked.recognizers.end(),
                                        [&](auto& w) { return w.lock() == winner; });
            auto view = tracked.view.lock();
            if (!involved || tracked.viewCancelled || !view) continue;
            tracked.viewCancelled = true;
            // Only a touch the view has seen begin is taken back from it.
            if (tracked.touch->phase() != TouchPhase::Began) view->touchesCancelled({tracked.touch}, event);
        }
    }
}

void TouchDispatcher::deliverToView(Tracked& tracked, const Event& event) {
    auto view = tracked.view.lock();
    if (!view || tracked.viewCancelled) return;
    TouchList touches{tracked.touch};
    switch (tracked.touch->phase()) {
        case TouchPhase::Began: view->touchesBegan(touches, event); break;
        case TouchPhase::Moved: view->touchesMoved(touches, event); break;
        case TouchPhase::Ended: view->touchesEnded(touches, event); break;
        case TouchPhase::Cancelled: view->touchesCancelled(touches, event); break;
        case TouchPhase::Stationary: break;
    }
}

void TouchDispatcher::finishIfDone() {
    if (!tracked_.empty()) return;
    auto sequence = std::move(sequence_);
    sequence_.clear();
    for (auto& weak : sequence) {
        if (auto r = weak.lock()) r->finishSequence();
    }
}

}  // namespace ui
