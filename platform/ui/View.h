#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Layer.h"

namespace ui {

class ConstraintMaker;
class Event;
class GraphicsContext;
class GestureRecognizer;
class LayoutConstraint;
class Touch;
class ViewController;
class Window;

using TouchList = std::vector<std::shared_ptr<Touch>>;

// How a view's content fills its bounds (image views mostly).
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Which margins and sizes follow the superview when its bounds change.
namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

// Options of View::animate; only their presence matters headless.
namespace AnimationOption {
constexpr unsigned None = 0;
constexpr unsigned AllowUserInteraction = 1 << 1;
constexpr unsigned BeginFromCurrentState = 1 << 2;
constexpr unsigned Repeat = 1 << 3;
constexpr unsigned Autoreverse = 1 << 4;
constexpr unsigned CurveEaseInOut = 0 << 16;
constexpr unsigned CurveEaseIn = 1 << 16;
constexpr unsigned CurveEaseOut = 2 << 16;
constexpr unsigned CurveLinear = 3 << 16;
}  // namespace AnimationOption

// Used by intrinsicContentSize for a dimension the view does not size itself.
constexpr double kNoIntrinsicMetric = -1;

// A rectangle in a tree of views. Each view owns its subviews; the superview
// link is non-owning. Geometry is kept as bounds + center + transform, and the
// frame is derived from them, in the superview's coordinates.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // ---- geometry
    Rect frame() const;
    void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& transform);
    // Where the view shows now: the centre moved back along a running
    // animated move (the model values above are already the final ones).
    Point presentationCenter() const;
    Rect presentationFrame() const;
    // The transform and alpha shown now: the model's, under any running
    // keyframe group's scale and opacity.
    AffineTransform presentationTransform() const;
    double presentationAlpha() const;
    // Shorthands that keep the origin (or the size) of the frame.
    void setSize(Size size);
    void setOrigin(Point origin);

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // ---- appearance
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color) { backgroundColor_ = color; }
    // Inherited from the superview unless set; the system blue at the root.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    bool clipsToBounds() const { return layer_.masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_.setMasksToBounds(clips); }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    // Asks for drawRect on the next display pass (after layout, for trees
    // in a window, or through displayIfNeeded). Nothing is painted headless,
    // but subclasses that style themselves while drawing still run.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    int displayRequests() const { return displayRequests_; }
    virtual void drawRect(const Rect& rect) {}
    // Paints what this view shows (text, a picture) in its bounds, over its
    // background and under its subviews, when a tree is drawn into a picture.
    virtual void drawContent(GraphicsContext& context) const {}
    // Runs drawRect on every view below this one (itself included) that asked.
    void displayIfNeeded();
    // True when this view and every ancestor are shown with some opacity.
    bool isVisibleInTree() const;

    // ---- identity
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(int tag);
    template <typename T>
    std::shared_ptr<T> viewWithTag(int tag) {
        return std::dynamic_pointer_cast<T>(viewWithTag(tag));
    }
    // Class name without namespace, as the dump prints it.
    virtual std::string className() const;

    // ---- hierarchy
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t first, size_t second);
    bool isDescendantOf(const View* view) const;
    // Index among the superview's subviews, or -1.
    int indexInSuperview() const;
    // The window at the root of this tree, if the root is one.
    Window* window() const;
    virtual Window* asWindow() { return nullptr; }
    View* rootView();

    // The controller whose root view this is (set by the controller).
    ViewController* viewController() const { return viewController_; }
    void setViewController(ViewController* controller) { viewController_ = controller; }
    // The controller of this view or of the nearest ancestor that has one.
    ViewController* enclosingViewController() const;

    // ---- coordinates; a null view means the root's (window) coordinates
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // ---- events
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool on) { userInteractionEnabled_ = on; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool on) { multipleTouchEnabled_ = on; }
    // The deepest visible, interactive descendant containing the point (in
    // this view's coordinates), front subviews first; null when outside.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;
    virtual void touchesBegan(const TouchList& touches, const Event& event);
    virtual void touchesMoved(const TouchList& touches, const Event& event);
    virtual void touchesEnded(const TouchList& touches, const Event& event);
    virtual void touchesCancelled(const TouchList& touches, const Event& event);

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // ---- first responder (one for the whole application)
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static View* firstResponder();
    // Resigns the first responder if it is this view or inside it.
    bool endEditing(bool force);

    // ---- layout
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view if it asked to be, then its subviews the same way.
    void layoutIfNeeded();
    // Places subviews; the base solves the subviews' constraints. Overrides
    // call it first.
    virtual void layoutSubviews();
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural content size, kNoIntrinsicMetric for a free dimension.
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    int layoutPasses() const { return layoutPasses_; }

    // ---- constraints on this view (solved in the superview's layout pass)
    void makeConstraints(const std::function<void(ConstraintMaker&)>& block);
    // Drops every constraint of this view, then makes the new ones.
    void remakeConstraints(const std::function<void(ConstraintMaker&)>& block);
    // Replaces the constant of constraints that match one already made on the
    // same attribute and relation; makes the others.
    void updateConstraintsWith(const std::function<void(ConstraintMaker&)>& block);
    void removeConstraints();
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    // A constraint is kept by the view it constrains (its first item), so
    // adding or removing one through any view reaches that view.
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const LayoutConstraint* constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    // Runs before layout, children first, when the view asked for it (and
    // once before its first layout): the place to add constraints.
    virtual void updateConstraints() {}
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    void updateConstraintsIfNeeded();

    // ---- hooks
    virtual void willMoveToSuperview(View* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* newWindow) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // ---- animation: final values are applied at once; the completion runs
    // on the main loop after delay + duration with finished = true.
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    static void animate(double duration, double delay, unsigned options, Animations animations,
                        Completion completion = nullptr);
    static void animate(double duration, Animations animations, Completion completion = nullptr);
    static void animateWithSpring(double duration, double delay, double damping, double initialVelocity,
                                  unsigned options, Animations animations, Completion completion = nullptr);
    // Runs the changes with animations off: no completion is delayed.
    static void performWithoutAnimation(const Animations& changes);
    // Runs a keyframe group on this view's layer from now, replacing the
    // one under the same key; the model values stay as they are.
    void addAnimation(const std::string& key, AnimationGroup group);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

    // ---- dump: extra "key=value" words this class adds after the frame.
    virtual void describe(std::vector<std::string>& words) const;
    // False for private parts that describe() already tells about.
    virtual bool dumpsSubview(const View& subview) const { return true; }

protected:
    // Called after the bounds size changed (before layout).
    virtual void boundsSizeDidChange(Size oldSize);

private:
    friend class LayoutPass;

    void attachSubview(const std::shared_ptr<View>& view, size_t index);
    void detachFromSuperview();
    static void notifyWindowChange(View* view, Window* oldWindow, Window* newWindow);
    void resizeSubviews(Size oldSize);
    // Every centre change goes through here, so an animated one is kept.
    void moveCenter(Point center);
    void scheduleLayoutPass();
    Point convertToSuperview(Point point) const;
    Point convertFromSuperview(Point point) const;
    Point convertToRoot(Point point) const;
    Point convertFromRoot(Point point) const;

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    double alpha_ = 1;
    bool hidden_ = false;
    bool opaque_ = true;
    Color backgroundColor_ = Color::clearColor();
    std::optional<Color> tintColor_;
    Layer layer_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    int displayRequests_ = 0;
    bool needsDisplay_ = true;
    int tag_ = 0;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    ViewController* viewController_ = nullptr;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
    bool needsLayout_ = true;
    bool needsUpdateConstraints_ = true;
    int layoutPasses_ = 0;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
};

// Creates a view (or any object) held by a shared_ptr.
template <typename T, typename... Args>
std::shared_ptr<T> make(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace ui
