#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Geometry.h"

namespace ui {

class GestureRecognizer;
class Touch;
class View;

using TouchList = std::vector<std::shared_ptr<Touch>>;

enum class GestureState { Possible, Began, Changed, Ended, Cancelled, Failed };

// Optional answers a recognizer asks of its owner.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
    virtual bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&, GestureRecognizer& other) {
        return false;
    }
};

// Turns the touches on its view into a gesture and calls its actions. The
// touch dispatcher feeds it the touches of every sequence that starts on its
// view or inside it. A discrete gesture (tap, swipe) goes Possible -> Ended;
// a continuous one Possible -> Began -> Changed... -> Ended or Cancelled.
class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    GestureRecognizer() = default;
    explicit GestureRecognizer(Action action);
    virtual ~GestureRecognizer();
    GestureRecognizer(const GestureRecognizer&) = delete;
    GestureRecognizer& operator=(const GestureRecognizer&) = delete;

    // Actions run in the order added; a target lets its actions be removed.
    void addTarget(const void* target, Action action);
    void removeTarget(const void* target);

    View* view() const { return view_; }
    GestureState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // When recognized, the touched view gets touchesCancelled.
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool on) { cancelsTouchesInView_ = on; }
    GestureRecognizerDelegate* delegate() const { return delegate_; }
    // Non-owning; the delegate outlives the recognizer or clears itself.
    void setDelegate(GestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    // This recognizer waits to recognize until other has failed, and fails
    // if other recognizes.
    void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

    // The centroid of the current touches (or the last ones) in view's coordinates.
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return touches_.size(); }

    // ---- fed by the touch dispatcher
    void setView(View* view) { view_ = view; }
    void beginTouches(const TouchList& touches);
    void moveTouches(const TouchList& touches);
    void endTouches(const TouchList& touches);
    void cancelTouches(const TouchList& touches);
    // Called when every finger is up: a finished recognizer starts over.
    void finishSequence();
    // Fails a recognizer that has not recognized yet (another one won).
    void failIfPossible();
    bool isWaitingForFailure() const { return deferred_ != GestureState::Possible; }
    // True once the state is Began/Changed/Ended since the last reset.
    bool hasRecognized() const { return recognized_; }

protected:
    virtual void touchesBegan(const TouchList& touches) {}
    virtual void touchesMoved(const TouchList& touches) {}
    virtual void touchesEnded(const TouchList& touches) {}
    virtual void touchesCancelled(const TouchList& touches);
    // Back to Possible with nothing tracked; overrides call it.
    virtual void reset();

    // Moves the state machine, asking the delegate before a gesture begins and
    // waiting on failure requirements; runs the actions where a gesture reports.
    void setState(GestureState state);
    const TouchList& touches() const { return touches_; }
    // One-shot timer on the main loop that runs only while this object lives.
    foundation::RunLoop::TimerId startTimer(double seconds, std::function<void(GestureRecognizer&)> fire);
    void cancelTimer(foundation::RunLoop::TimerId& id);

private:
    struct Target {
        const void* target;
        Action action;
    };

    void applyState(GestureState state);
    void fireActions();
    bool requirementsPending() const;
    void otherDidFail();
    void otherDidRecognize();
    void notifyDependents();

    std::vector<Target> targets_;
    View* view_ = nullptr;
    GestureState state_ = GestureState::Possible;
    // A state held back until the required recognizers fail.
    GestureState deferred_ = GestureState::Possible;
    bool recognized_ = false;
    // Has had touches since the last reset (so other recognizers wait on it).
    bool tracking_ = false;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    GestureRecognizerDelegate* delegate_ = nullptr;
    std::vector<std::weak_ptr<GestureRecognizer>> requiredToFail_;
    std::vector<std::weak_ptr<GestureRecognizer>> dependents_;
    TouchList touches_;
    Point lastLocationInRoot_;
    std::weak_ptr<View> lastRoot_;
};

}  // namespace ui
