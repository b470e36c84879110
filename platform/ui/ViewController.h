#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class View;
class Window;

// How a presented controller covers its presenter. Only the full-screen
// and current-context styles take the presenter off screen; with the other
// styles it stays visible underneath and gets no disappearance calls.
enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
};
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

enum class StatusBarStyle { Default = 0, LightContent = 1 };

enum class InterfaceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4
};
// Bit sets of orientations: bit n stands for InterfaceOrientation n.
namespace InterfaceOrientationMask {
constexpr unsigned Portrait = 1 << 1;
constexpr unsigned PortraitUpsideDown = 1 << 2;
constexpr unsigned LandscapeRight = 1 << 3;
constexpr unsigned LandscapeLeft = 1 << 4;
constexpr unsigned Landscape = LandscapeLeft | LandscapeRight;
constexpr unsigned All = Portrait | PortraitUpsideDown | Landscape;
constexpr unsigned AllButUpsideDown = Portrait | Landscape;
}  // namespace InterfaceOrientationMask

// Edges under which a controller's view may extend (bars, status bar).
namespace RectEdge {
constexpr unsigned None = 0;
constexpr unsigned Top = 1 << 0;
constexpr unsigned Left = 1 << 1;
constexpr unsigned Bottom = 1 << 2;
constexpr unsigned Right = 1 << 3;
constexpr unsigned All = Top | Left | Bottom | Right;
}  // namespace RectEdge

// Where a controller's view stands in its appearance cycle.
enum class AppearanceState { Disappeared, Appearing, Appeared, Disappearing };

// The four appearance methods, as the process-wide appearance hook sees them.
enum class AppearanceMethod { WillAppear, DidAppear, WillDisappear, DidDisappear };

// Owns one screenful of views (loaded on first use) and follows its life
// cycle: load, will/did appear and disappear, layout. Controllers are held by
// shared_ptr; parents own their children, presenters their presented
// controller; the links back are plain pointers.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    using Completion = std::function<void()>;

    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // ---- the view
    // Loads the view on first use (loadView, then viewDidLoad).
    const std::shared_ptr<View>& view();
    const std::shared_ptr<View>& viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded() { view(); }
    // Makes the root view; the default is a plain view the size of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // ---- life cycle hooks
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // Around each layout pass of the default root view.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // ---- appearance
    AppearanceState appearanceState() const { return appearanceState_; }
    // Appearing or appeared.
    bool isOnScreen() const;
    // When true, this controller's appearance calls reach the children whose
    // views are in its view tree; when false, the controller forwards itself.
    virtual bool shouldAutomaticallyForwardAppearanceMethods() const { return true; }
    // Sends viewWillAppear (or viewWillDisappear) every time it is called;
    // endAppearanceTransition then sends the matching did-call.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // Runs right after each appearance method of every controller (its own
    // override first), so that one module can extend the appearance handling
    // of all controllers at once. One hook per process; null removes it.
    using AppearanceHook = std::function<void(ViewController&, AppearanceMethod, bool animated)>;
    static void setAppearanceHook(AppearanceHook hook);

    // ---- associated values
    // Values another module attaches to any controller under a key address it
    // owns; they live as long as the controller. Null when none is set.
    const std::any* associatedValue(const void* key) const;
    // An empty value removes the entry.
    void setAssociatedValue(const void* key, std::any value);

    // ---- containment
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    // Adopts the child (removing it from a former parent) and sends it
    // willMoveToParentViewController. Add its view next, then call the
    // child's didMoveToParentViewController.
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    // Leaves the parent and sends didMoveToParentViewController(nullptr). A
    // child still shown by an automatically forwarding parent first gets its
    // disappearance calls.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    // The base brings the child's appearance in line with its parent's
    // (appear when the parent is on screen and shows the child's view);
    // overrides call it first.
    virtual void didMoveToParentViewController(ViewController* parent);

    // ---- modal presentation
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
    ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
    // Presents over the whole window from the top controller of this one's
    // family. Ignored (completion not run) while that controller already
    // presents one or is in a transition, and for a controller that already
    // has a parent or a presenter. Animated transitions end after
    // kTransitionDuration on the main loop.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               Completion completion = nullptr);
    // Dismisses what this controller (or an ancestor) presents, with all that
    // is presented above it; when it presents nothing, dismisses the
    // presented controller this one belongs to.
    void dismissViewController(bool animated, Completion completion = nullptr);
    // The controller that presented this one or an ancestor of it.
    ViewController* presentingViewController() const;
    // The controller presented by this one or by an ancestor of it.
    std::shared_ptr<ViewController> presentedViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // ---- container accessors
    // The nearest ancestor of the kind, or null.
    NavigationController* navigationController() const;
    TabBarController* tabBarController() const;
    NavigationItem& navigationItem();
    TabBarItem& tabBarItem();
    const std::shared_ptr<TabBarItem>& tabBarItemPointer();
    const std::shared_ptr<NavigationItem>& navigationItemPointer();
    // Also becomes the title of the navigation and tab bar items.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    // ---- screen hints, read by whoever shows the controller
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
    void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
    int statusBarAppearanceUpdates() const { return statusBarUpdates_; }
    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMask::All; }
    virtual InterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return InterfaceOrientation::LandscapeLeft;
    }
    unsigned edgesForExtendedLayout() const { return extendedEdges_; }
    void setEdgesForExtendedLayout(unsigned edges) { extendedEdges_ = edges; }
    bool automaticallyAdjustsScrollViewInsets() const { return adjustsScrollInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool on) { adjustsScrollInsets_ = on; }

    // Sends didReceiveMemoryWarning to this controller, its children and
    // what it presents.
    void sendMemoryWarning();

    // Seconds an animated push, pop, presentation or dismissal takes.
    static constexpr double kTransitionDuration = 0.35;

protected:
    // The children that follow this controller's appearance when it forwards
    // automatically: by default those whose views are in its view tree.
    virtual std::vector<ViewController*> childrenShownInView() const;
    // Links and unlinks a child without any calls (containers send their own).
    void attachChild(const std::shared_ptr<ViewController>& child);
    void detachChild(ViewController* child);
    // Runs now, or after kTransitionDuration on the main loop when animated,
    // unless this controller is gone by then.
    void runAfterTransition(bool animated, std::function<void()> step);
    bool needsAppearanceTransition(bool appearing) const;

private:
    void runAppearanceHook(AppearanceMethod method, bool animated);
    bool showsChild(const ViewController* child) const;
    ViewController* topAncestor();
    ViewController* presentationHolder() const;
    void finishPresentation(const std::shared_ptr<ViewController>& presented, bool hidesPresenter,
                            const Completion& completion);
    void dismissPresented(bool animated, Completion completion);

    std::shared_ptr<View> view_;
    bool loadingView_ = false;
    AppearanceState appearanceState_ = AppearanceState::Disappeared;
    bool transitionAnimated_ = false;
    // Children that got a begin call from this controller's current
    // transition and wait for the matching end.
    std::vector<std::weak_ptr<ViewController>> forwarded_;

    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;

    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // The presenter was sent off screen by this (presented) controller and
    // comes back when it is dismissed.
    bool hidPresenter_ = false;

    std::string title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    int statusBarUpdates_ = 0;
    unsigned extendedEdges_ = RectEdge::All;
    bool adjustsScrollInsets_ = true;
    std::map<const void*, std::any> associated_;
};

}  // namespace ui
